/*
 * Checks the code trees of the video decoder: the small byte trees read by read_small_tree, the
 * four big trees that build_video_trees builds from TreeSet output or hand-written bits, and
 * decode_value and decode_two on top of them. A big tree takes each leaf's value from its low and
 * high small trees, keeps three escape values that send recent values from a Recent record, and
 * may be absent, in which case it decodes 0. The tests trace the Recent shifts, decode codes from
 * 1 to 25 bits through both the wide and the narrow reader, and check that damaged or oversized
 * tree data is refused with the matching TreeError.
 */
#include "glinter/video_trees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "glinter/bit_reader.h"
#include "gnt_builder.h"

namespace glint::glinter {
namespace {

using test::Bits;

// Per-tree byte limits large enough that no tree here is refused for size.
std::array<uint32_t, 4> roomy() { return {1u << 20, 1u << 20, 1u << 20, 1u << 20}; }

// Decodes one value with a fresh wide reader at the start of bits.
uint32_t decode(const VideoTree& tree, Recent& recent, const Bits& bits) {
  WideBitReader reader(bits.bytes);
  return decode_value(tree, recent, reader);
}

TEST(SmallTree, TwoLeavesFromTheWrittenExample) {
  Bits bits;
  // 1 opens a branch and 0 marks a leaf followed by its 8-bit value: a branch with leaves 5 and 7,
  // then the closing 0, is 1 + 1 + 8 + 1 + 8 + 1 = 20 bits.
  bits.seq("1 0").put(0x05, 8).seq("0").put(0x07, 8).seq("0");
  StreamBitReader reader{bits.bytes};
  std::vector<uint32_t> slots;
  ASSERT_TRUE(read_small_tree(reader, slots));
  EXPECT_EQ(reader.position, 20u);  // the final 0 ends the tree

  Bits zero, one;
  zero.seq("0");
  one.seq("1");
  StreamBitReader r0{zero.bytes}, r1{one.bytes};
  // Bit 0 takes the first leaf, bit 1 the second.
  EXPECT_EQ(decode_small(slots, r0), 5u);
  EXPECT_EQ(decode_small(slots, r1), 7u);
}

TEST(SmallTree, MoreThan511SlotsIsRefused) {
  Bits bits;
  // 300 branch bits and no leaf: the slots they open pass the limit of 511, so the read fails.
  for (int i = 0; i < 300; ++i) bits.seq("1");
  StreamBitReader reader{bits.bytes};
  std::vector<uint32_t> slots;
  EXPECT_FALSE(read_small_tree(reader, slots));
}

// Four single-leaf big trees (values 0x1234, 1, 2, 3).
TEST(VideoTrees, SingleLeafTreesReadNoBits) {
  test::TreeSet set;
  set.trees[0].leaves = {0x1234};
  set.trees[1].leaves = {1};
  set.trees[2].leaves = {2};
  set.trees[3].leaves = {3};
  set.emit();
  VideoTrees trees;
  ASSERT_EQ(build_video_trees(set.bits.bytes, roomy(), trees), TreeError::kNone);
  // With one leaf every first-level entry has a length of 0 bits.
  for (uint32_t entry : trees.trees[0].table) EXPECT_EQ(entry_bits(entry), 0u);

  Bits stream;
  // A known byte after the codes shows that decoding the single-leaf trees consumed nothing.
  stream.put(0xA5, 8);
  WideBitReader reader(stream.bytes);
  Recent recent;
  EXPECT_EQ(decode_value(trees.trees[0], recent, reader), 0x1234u);
  EXPECT_EQ(decode_value(trees.trees[3], recent, reader), 3u);
  EXPECT_EQ(reader.read(8), 0xA5u);  // nothing was consumed
}

// Tree 0 leaves: A, B, escape 0, escape 1, escape 2 (balanced codes).
struct EscapeTree : ::testing::Test {
  static constexpr uint16_t A = 0x0102, B = 0x0304;
  test::TreeSet set;
  VideoTrees trees;
  void SetUp() override {
    // Balanced codes over five leaves; the three escape slots name the leaf values 0x7000 to
    // 0x7002.
    set.trees[0].leaves = {A, B, 0x7000, 0x7001, 0x7002};
    set.trees[0].escape[0] = 0x7000;
    set.trees[0].escape[1] = 0x7001;
    set.trees[0].escape[2] = 0x7002;
    for (int t = 1; t < 4; ++t) set.trees[t].leaves = {0};
    set.emit();
    ASSERT_EQ(build_video_trees(set.bits.bytes, roomy(), trees), TreeError::kNone);
  }
  Bits codes(std::initializer_list<uint16_t> values) const {
    Bits bits;
    for (uint16_t v : values) bits.code(set.code(0, v));
    return bits;
  }
};

TEST_F(EscapeTree, RecentValuesFollowABA) {
  Bits bits = codes({A, B, A, A, 0x7000, 0x7001, 0x7002});
  WideBitReader reader(bits.bytes);
  Recent recent;
  const VideoTree& tree = trees.trees[0];
  // Recent starts as zeros; each value that differs from R0 moves R1 to R2 and R0 to R1 and
  // becomes R0: A gives (A, 0, 0), B gives (B, A, 0), A gives (A, B, A).
  EXPECT_EQ(decode_value(tree, recent, reader), A);
  EXPECT_EQ(decode_value(tree, recent, reader), B);
  EXPECT_EQ(decode_value(tree, recent, reader), A);
  EXPECT_EQ(recent.value[0], A);
  EXPECT_EQ(recent.value[1], B);
  EXPECT_EQ(recent.value[2], A);
  EXPECT_EQ(decode_value(tree, recent, reader), A);  // same again: nothing shifts
  EXPECT_EQ(recent.value[1], B);
  EXPECT_EQ(decode_value(tree, recent, reader), A);  // escape 0 -> R0
  EXPECT_EQ(decode_value(tree, recent, reader), B);  // escape 1 -> R1
  // Sending B through escape 1 shifted the values to (B, A, B), which is why escape 2 below gives
  // B.
  EXPECT_EQ(recent.value[0], B);
  EXPECT_EQ(recent.value[1], A);
  EXPECT_EQ(decode_value(tree, recent, reader), B);  // escape 2 -> R2 (B)
}

TEST_F(EscapeTree, EscapesAtFrameStartSendZero) {
  Bits bits = codes({0x7001});
  Recent recent;
  // Recent values start at zero, so an escape before any value sends 0.
  EXPECT_EQ(decode(trees.trees[0], recent, bits), 0u);
}

TEST(VideoTrees, OnlyTheLastLeafOfAnEscapeValueSendsTheRecentValue) {
  test::TreeSet set;
  // Two leaves carry the escape value 0x5555: codes[0] is the first and codes[2] the last.
  set.trees[0].leaves = {0x5555, 0x0101, 0x5555, 0x0202};
  set.trees[0].escape[1] = 0x5555;
  for (int t = 1; t < 4; ++t) set.trees[t].leaves = {0};
  set.emit();
  VideoTrees trees;
  ASSERT_EQ(build_video_trees(set.bits.bytes, roomy(), trees), TreeError::kNone);
  Bits bits;
  bits.code(set.trees[0].codes[1]).code(set.trees[0].codes[0]).code(set.trees[0].codes[2]);
  WideBitReader reader(bits.bytes);
  Recent recent;
  // 0x0101 becomes R0; the first 0x5555 leaf decodes as 0 and pushes 0x0101 to R1; the last 0x5555
  // leaf is escape 1 and sends it.
  EXPECT_EQ(decode_value(trees.trees[0], recent, reader), 0x0101u);
  EXPECT_EQ(decode_value(trees.trees[0], recent, reader), 0u);       // the earlier duplicate
  EXPECT_EQ(decode_value(trees.trees[0], recent, reader), 0x0101u);  // the escape leaf: R1
}

TEST(VideoTrees, AbsentTreeDecodesZeroAndLeavesTheNextTreeIntact) {
  test::TreeSet set;
  set.trees[1].leaves = {0x0A0B, 0x0C0D};
  set.trees[2].leaves = {9};
  set.trees[3].leaves = {3};
  Bits bits;
  bits.seq("0");  // tree 0 absent
  for (int t = 1; t < 4; ++t) set.trees[t].emit(bits);
  VideoTrees trees;
  ASSERT_EQ(build_video_trees(bits.bytes, roomy(), trees), TreeError::kNone);
  Bits stream;
  stream.code(set.code(1, 0x0C0D));
  WideBitReader reader(stream.bytes);
  Recent recent[4];
  // The absent tree reads no bits, so the whole stream is left for tree 1's code.
  EXPECT_EQ(decode_value(trees.trees[0], recent[0], reader), 0u);
  EXPECT_EQ(decode_value(trees.trees[1], recent[1], reader), 0x0C0Du);
}

TEST(VideoTrees, SmallTreesNotSentAreLeafZeroFirstAndThePreviousOnesLater) {
  // Trees are read in order; a present tree may send new low and high small trees, and one that
  // sends none uses leaf 0 while none have been sent and the latest ones after that.
  Bits bits;
  // Tree 0: present, neither small tree sent: a single leaf of value 0.
  bits.seq("1 0 0").put(0xFFFF, 16).put(0xFFFE, 16).put(0xFFFD, 16).seq("0 0");
  // Tree 1: both small trees sent, leaves 0x0201 and 0x0403.
  bits.seq("1 1");
  bits.seq("1 0").put(0x01, 8).seq("0").put(0x03, 8).seq("0");
  bits.seq("1");
  bits.seq("1 0").put(0x02, 8).seq("0").put(0x04, 8).seq("0");
  bits.put(0xFFFF, 16).put(0xFFFE, 16).put(0xFFFD, 16);
  bits.seq("1 0 00 0 11 0");  // leaves: (low 0, high 0) = 0x0201, (1, 1) = 0x0403
  // Tree 2: small trees not sent: reuses tree 1's; one leaf (low 1, high 0).
  bits.seq("1 0 0").put(0xFFFF, 16).put(0xFFFE, 16).put(0xFFFD, 16).seq("0 1 0 0");
  bits.seq("0");  // tree 3 absent
  VideoTrees trees;
  ASSERT_EQ(build_video_trees(bits.bytes, roomy(), trees), TreeError::kNone);
  // A single 1 bit: tree 0's lone leaf reads nothing and gives 0, tree 1 takes its second leaf
  // 0x0403, and tree 2's lone leaf joins low leaf 1 (0x03) and high leaf 0 (0x02) of tree 1's
  // small trees into 0x0203.
  Bits one;
  one.seq("1");
  Recent recent[4];
  EXPECT_EQ(decode(trees.trees[0], recent[0], one), 0u);
  EXPECT_EQ(decode(trees.trees[1], recent[1], one), 0x0403u);
  EXPECT_EQ(decode(trees.trees[2], recent[2], one), 0x0203u);
}

// A tree shape: a balanced subtree of `leaves` leaves, or a comb down the
// right side whose left branches are the listed shapes (the last one ends it).
struct Shape {
  // Leaf count of a balanced subtree; used only when comb is empty.
  size_t leaves = 0;
  // Left branches of a comb; the last entry takes the final right branch.
  std::vector<Shape> comb;
};

// Appends a shape's bits and its codes in order; leaf values are their indexes in codes, so a
// decoded value names the code that sent it.
template <class EmitLeaf>
void emit_shape(const Shape& shape, uint32_t code, unsigned depth, Bits& bits,
                std::vector<test::Code>& codes, EmitLeaf&& emit_leaf) {
  if (shape.comb.empty()) {
    std::vector<uint16_t> leaves(shape.leaves);
    for (size_t k = 0; k < leaves.size(); ++k) leaves[k] = uint16_t(codes.size() + k);
    std::vector<test::Code> sub(leaves.size());
    // emit_balanced writes the subtree and fills sub with the code of each leaf, starting from the
    // prefix code at depth.
    test::emit_balanced(bits, leaves, 0, leaves.size(), code, depth, sub, emit_leaf);
    codes.insert(codes.end(), sub.begin(), sub.end());
    return;
  }
  for (size_t i = 0; i + 1 < shape.comb.size(); ++i) {
    bits.seq("1");
    emit_shape(shape.comb[i], code, depth + 1, bits, codes, emit_leaf);
    // The bit at depth records the branch taken; setting it moves the prefix to the right side,
    // one level deeper.
    code |= 1u << depth++;
  }
  // The last entry fills the final right branch with no branch bit of its own.
  emit_shape(shape.comb.back(), code, depth, bits, codes, emit_leaf);
}

// Tree 0 has codes from 1 to 25 bits: 12-bit prefixes whose codes all have
// one length (the length table answers), prefixes whose codes differ in
// length within the 16-bit first level (the inner comb) and codes longer
// than the first level (the sub-tables). Every code must decode to its leaf
// with either reader.
TEST(VideoTrees, CodesOfEveryLengthDecodeToTheirLeaves) {
  Shape inner;
  // Eleven single leaves and a closing pair form a comb whose code lengths grow by one bit per
  // entry.
  for (int i = 0; i < 11; ++i) inner.comb.push_back({1, {}});
  inner.comb.push_back({2, {}});
  Shape outer;
  for (size_t size : {1, 3, 1}) outer.comb.push_back({size, {}});
  outer.comb.push_back(inner);  // its root at depth 4, its codes 5 to 16 bits
  for (size_t size : {5, 2, 1, 7, 1, 6, 3, 1, 1, 5, 1, 2, 1, 3, 1, 1, 1, 1, 9})
    outer.comb.push_back({size, {}});
  // The low small tree holds values 0 to 99 so every leaf index has a low code; the high tree's
  // single value 0 costs no bits.
  test::SmallTree low, high;
  for (size_t v = 0; v < 100; ++v) low.values.push_back(uint8_t(v));
  high.values = {0};
  Bits bits;
  // Tree 0 present, with both small trees sent.
  bits.seq("1 1");
  low.emit(bits);
  bits.seq("1");
  high.emit(bits);
  // The three escape values; none of them is a leaf index here.
  for (uint16_t escape : {0xFFFF, 0xFFFE, 0xFFFD}) bits.put(escape, 16);
  std::vector<test::Code> codes;
  // Each leaf is written as the low small-tree code of its own index.
  emit_shape(outer, 0, 0, bits, codes, [&](uint16_t v) { bits.code(low.codes[uint8_t(v)]); });
  ASSERT_LE(codes.size(), low.values.size());
  bits.seq("0 0 0 0");  // end of tree 0; trees 1-3 absent
  VideoTrees trees;
  ASSERT_EQ(build_video_trees(bits.bytes, roomy(), trees), TreeError::kNone);
  const VideoTree& tree = trees.trees[0];
  // The long codes make the first level use its full width.
  ASSERT_EQ(tree.table_bits, kFirstTableBits);
  // Some length-table entries are 0 and some are not, so some prefixes are answered by the length
  // table alone and others are not.
  EXPECT_NE(std::count(tree.lengths.begin(), tree.lengths.end(), 0), 0);
  EXPECT_NE(std::count(tree.lengths.begin(), tree.lengths.end(), 0), ptrdiff_t(tree.lengths.size()));

  std::mt19937 random(7);
  std::vector<uint16_t> sent(3000);
  Bits stream;
  for (uint16_t& value : sent) {
    value = uint16_t(random() % codes.size());
    stream.code(codes[value]);
  }
  WideBitReader wide(stream.bytes);
  NarrowBitReader narrow(stream.bytes);
  Recent recent_wide, recent_narrow;
  // Wide and narrow readers each keep their own Recent record over the same stream.
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(decode_value(tree, recent_wide, wide), sent[i]) << "wide, value " << i;
    ASSERT_EQ(decode_value(tree, recent_narrow, narrow), sent[i]) << "narrow, value " << i;
  }
  // In pairs, one refill check before both: long codes in either place.
  WideBitReader wide_pairs(stream.bytes);
  NarrowBitReader narrow_pairs(stream.bytes);
  const TreeView view(tree);
  for (size_t i = 0; i + 1 < sent.size(); i += 2) {
    uint32_t first = 0, second = 0;
    // Both decodes use the same tree and Recent, so each pair reproduces two consecutive values;
    // 3000 values give 1500 pairs.
    decode_two(view, recent_wide, view, recent_wide, wide_pairs, first, second);
    ASSERT_EQ(first, sent[i]) << "wide pair, value " << i;
    ASSERT_EQ(second, sent[i + 1]) << "wide pair, value " << i + 1;
    decode_two(view, recent_narrow, view, recent_narrow, narrow_pairs, first, second);
    ASSERT_EQ(first, sent[i]) << "narrow pair, value " << i;
    ASSERT_EQ(second, sent[i + 1]) << "narrow pair, value " << i + 1;
  }
}

TEST(VideoTrees, DamagedTreeDataIsRefused) {
  struct Case {
    const char* name;
    Bits bits;
    std::array<uint32_t, 4> tree_bytes;
    TreeError expected;
  };
  std::vector<Case> cases;
  {
    test::TreeSet set;
    set.trees[0].leaves = {1, 2, 3};  // 5 slots + 3 spare = 32 bytes
    for (int t = 1; t < 4; ++t) set.trees[t].leaves = {0};
    set.emit();
    // 28 bytes is one 4-byte slot short of the 32 that tree 0 needs.
    cases.push_back(
        {"slots beyond tree_bytes", set.bits, {28, 1024, 1024, 1024}, TreeError::kTooManySlots});
    Bits cut = set.bits;
    // Half the data ends before the trees are complete.
    cut.bytes.resize(cut.bytes.size() / 2);
    cases.push_back({"tree data cut short", cut, roomy(), TreeError::kTruncated});
  }
  {
    Bits deep;
    deep.seq("1 0 0").put(0xFFFF, 16).put(0xFFFE, 16).put(0xFFFD, 16);
    // 33 nested branches push the deepest code past 32 bits.
    for (int i = 0; i < 33; ++i) deep.seq("1 0");  // a comb 33 levels deep
    deep.seq("0 0");
    cases.push_back({"code deeper than 32 bits", deep, roomy(), TreeError::kTooDeep});
  }
  for (const Case& c : cases) {
    VideoTrees trees;
    EXPECT_EQ(build_video_trees(c.bits.bytes, c.tree_bytes, trees), c.expected) << c.name;
  }
}

TEST(VideoTrees, ExactTreeBytesAreAccepted) {
  test::TreeSet set;
  set.trees[0].leaves = {1, 2, 3};
  for (int t = 1; t < 4; ++t) set.trees[t].leaves = {0};
  set.emit();
  VideoTrees trees;
  // Exact limits: 8 slots of 4 bytes for tree 0, and 1 leaf plus 3 spare slots, 16 bytes, for each
  // single-leaf tree.
  EXPECT_EQ(build_video_trees(set.bits.bytes, {32, 16, 16, 16}, trees), TreeError::kNone);
}

TEST(VideoTrees, EveryValueUsedLeavesNoMarker) {
  test::TreeSet set;
  // Every 16-bit value is a leaf.
  set.trees[0].leaves.resize(65536);
  for (uint32_t v = 0; v < 65536; ++v) set.trees[0].leaves[v] = uint16_t(v);
  for (int t = 1; t < 4; ++t) set.trees[t].leaves = {0};
  // An escape leaf counts as value 0: let all three escapes name leaf 0.
  for (uint16_t& e : set.trees[0].escape) e = 0;
  set.emit();
  VideoTrees trees;
  // With all 65536 values used no unused value is left to serve as a marker, so building fails
  // with kNoMarker; tree 0 gets a large limit for its many slots.
  EXPECT_EQ(build_video_trees(set.bits.bytes, {1u << 20, 16, 16, 16}, trees), TreeError::kNoMarker);
}

}  // namespace
}  // namespace glint::glinter
