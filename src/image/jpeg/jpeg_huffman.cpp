// Huffman decoding: table construction and the decoding of one block in each
// of the sequential and progressive scan kinds.
#include <cstring>

#include "image/jpeg/jpeg_decoder.h"
#include "image/jpeg/jpeg_tables.h"

namespace image::jpeg {

bool build_huffman(HuffmanTable& table, const uint8_t counts[16], const uint8_t* symbols, bool ac) {
  int total = 0;
  for (int i = 0; i < 16; ++i) total += counts[i];
  if (total > 256) return false;
  std::memset(table.fast, 0, sizeof table.fast);
  std::memset(table.fast_ac, 0, sizeof table.fast_ac);
  std::memcpy(table.symbols, symbols, size_t(total));
  uint32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    const int n = counts[length - 1];
    table.offset[length] = k - int32_t(code);
    for (int i = 0; i < n; ++i, ++k, ++code) {
      // More codes of this length than the length can tell apart.
      if (code >= (1u << length)) return false;
      if (length > kFastBits) continue;
      // Every lookup index that begins with this code.
      const int spare = kFastBits - length;
      const uint32_t first = code << spare;
      for (uint32_t j = 0; j < (1u << spare); ++j)
        table.fast[first + j] = uint16_t(length << 8 | symbols[k]);
    }
    table.max_code[length] = n ? int32_t(code) - 1 : -1;
    code <<= 1;
  }
  table.max_code[17] = 0x7FFFFFFF;

  if (ac) {
    // Short codes whose magnitude bits also fit in the lookup decode the
    // whole coefficient at once.
    for (uint32_t index = 0; index < (1u << kFastBits); ++index) {
      const int entry = table.fast[index];
      if (!entry) continue;
      const int length = entry >> 8;
      const int rs = entry & 0xFF;
      const int run = rs >> 4, size = rs & 15;
      if (rs == 0) {
        // The end of the block: no value, which marks it (value 0 never
        // occurs otherwise).
        table.fast_ac[index] = int16_t(length);
        continue;
      }
      if (size == 0 || length + size > kFastBits) continue;
      const uint32_t magnitude = (index >> (kFastBits - length - size)) & ((1u << size) - 1);
      const int32_t value = extend(magnitude, size);
      if (value < -128 || value > 127) continue;
      table.fast_ac[index] = int16_t(value * 256 + run * 16 + length + size);
    }
  }
  table.defined = true;
  return true;
}

int decode_symbol(BitReader& reader, const HuffmanTable& table) {
  const int entry = table.fast[reader.peek(kFastBits)];
  if (entry) {
    reader.skip(entry >> 8);
    return entry & 0xFF;
  }
  const uint32_t code16 = reader.peek(16);
  for (int length = kFastBits + 1; length <= 16; ++length) {
    const int32_t code = int32_t(code16 >> (16 - length));
    if (code <= table.max_code[length]) {
      const int32_t index = code + table.offset[length];
      if (index < 0 || index > 255) return -1;
      reader.skip(length);
      return table.symbols[index];
    }
  }
  return -1;
}

namespace {

// A DC difference category of 16 or more cannot occur with 8-bit samples.
inline bool dc_difference(BitReader& reader, const HuffmanTable& dc, int32_t& difference) {
  const int t = decode_symbol(reader, dc);
  if (t < 0 || t > 15) return false;
  difference = extend(reader.get(t), t);
  return true;
}

// The predictor wraps like the 16-bit coefficient it is stored in.
inline int32_t add_prediction(int32_t& prediction, int32_t difference) {
  prediction = int16_t(uint16_t(uint32_t(prediction + difference)));
  return prediction;
}

inline int16_t shifted(int32_t value, int al) { return int16_t(uint16_t(uint32_t(value) << al)); }

}  // namespace

int decode_block_sequential(BitReader& reader, const HuffmanTable& dc, const HuffmanTable& ac,
                            const uint16_t* quant, int32_t& dc_pred, int32_t* block) {
  int32_t difference = 0;
  if (!dc_difference(reader, dc, difference)) return -1;
  block[0] = add_prediction(dc_pred, difference) * int32_t(quant[0]);
  int k = 1;
  int end = 1;
  while (k < 64) {
    const int fast = ac.fast_ac[reader.peek(kFastBits)];
    if (fast) {
      if ((fast >> 8) == 0) {  // end of block
        reader.skip(fast & 15);
        break;
      }
      k += (fast >> 4) & 15;
      if (k > 63) return -1;
      reader.skip(fast & 15);
      const int z = kNatural[k];
      block[z] = (fast >> 8) * int32_t(quant[z]);
      end = ++k;
      continue;
    }
    const int rs = decode_symbol(reader, ac);
    if (rs < 0) return -1;
    const int run = rs >> 4, size = rs & 15;
    if (size == 0) {
      if (run != 15) break;  // end of block
      k += 16;               // sixteen zeros
      if (k > 64) return -1;
      continue;
    }
    k += run;
    if (k > 63) return -1;
    const int z = kNatural[k];
    block[z] = extend(reader.get(size), size) * int32_t(quant[z]);
    end = ++k;
  }
  return end;
}

bool decode_dc_first(BitReader& reader, const HuffmanTable& dc, int32_t& dc_pred, int al,
                     int16_t* coefficients) {
  int32_t difference = 0;
  if (!dc_difference(reader, dc, difference)) return false;
  coefficients[0] = shifted(add_prediction(dc_pred, difference), al);
  return true;
}

bool decode_dc_refine(BitReader& reader, int al, int16_t* coefficients) {
  if (reader.get(1)) coefficients[0] = int16_t(coefficients[0] | (1 << al));
  return true;
}

bool decode_ac_first(BitReader& reader, const HuffmanTable& ac, int ss, int se, int al,
                     uint32_t& eob_run, int16_t* coefficients) {
  if (eob_run > 0) {
    --eob_run;
    return true;
  }
  int k = ss;
  while (k <= se) {
    const int fast = ac.fast_ac[reader.peek(kFastBits)];
    if (fast) {
      if ((fast >> 8) == 0) {  // end of band, for this block only
        reader.skip(fast & 15);
        break;
      }
      k += (fast >> 4) & 15;
      if (k > se) return false;
      reader.skip(fast & 15);
      coefficients[kNatural[k]] = shifted(fast >> 8, al);
      ++k;
      continue;
    }
    const int rs = decode_symbol(reader, ac);
    if (rs < 0) return false;
    const int run = rs >> 4, size = rs & 15;
    if (size == 0) {
      if (run < 15) {
        // This block and (1 << run) - 1 + extra more end here.
        eob_run = (1u << run) - 1 + reader.get(run);
        break;
      }
      k += 16;
      if (k > se + 1) return false;
      continue;
    }
    k += run;
    if (k > se) return false;
    coefficients[kNatural[k]] = shifted(extend(reader.get(size), size), al);
    ++k;
  }
  return true;
}

bool decode_ac_refine(BitReader& reader, const HuffmanTable& ac, int ss, int se, int al,
                      uint32_t& eob_run, int16_t* coefficients) {
  const int bit = 1 << al;
  // A coefficient that is already non-zero takes one correction bit.
  const auto refine = [&](int16_t& c) {
    if (reader.get(1) && (c & bit) == 0) c = int16_t(c >= 0 ? c + bit : c - bit);
  };
  int k = ss;
  if (eob_run == 0) {
    while (k <= se) {
      const int rs = decode_symbol(reader, ac);
      if (rs < 0) return false;
      int run = rs >> 4;
      const int size = rs & 15;
      int value = 0;
      if (size == 0) {
        if (run < 15) {
          eob_run = (1u << run) + reader.get(run);
          break;  // the rest of this block only takes correction bits
        }
        // run 15: sixteen zero coefficients (non-zero ones between them
        // take their correction bits)
      } else {
        if (size != 1) return false;
        value = reader.get(1) ? bit : -bit;
      }
      while (k <= se) {
        int16_t& c = coefficients[kNatural[k++]];
        if (c != 0) {
          refine(c);
        } else {
          if (run == 0) {
            c = int16_t(value);
            break;
          }
          --run;
        }
      }
    }
    if (eob_run == 0) return true;
  }
  // Inside an end-of-band run: the non-zero coefficients left take their
  // correction bits.
  for (; k <= se; ++k) {
    int16_t& c = coefficients[kNatural[k]];
    if (c != 0) refine(c);
  }
  --eob_run;
  return true;
}

}  // namespace image::jpeg
