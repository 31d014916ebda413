/*
 * read_picture: a C program built against an installed liborxutil through
 * pkg-config. It includes every public header (they are C99) and reads a
 * BMP picture with the library:
 *
 *   cc -std=c99 read_picture.c $(pkg-config --cflags --libs orxutil) -o read_picture
 *   ./read_picture picture.bmp
 *
 * prints "picture.bmp: WIDTH x HEIGHT, BITS bits, first pixel R G B".
 */
#include <orxutil/dorn.h>
#include <orxutil/flic.h>
#include <orxutil/gfile.h>
#include <orxutil/glint.h>
#include <orxutil/huff.h>
#include <orxutil/image.h>
#include <orxutil/ogfile.h>
#include <orxutil/orxutil.h>
#include <orxutil/qtfile.h>
#include <orxutil/sfile.h>
#include <orxutil/status.h>
#include <orxutil/version.h>
#include <stdio.h>

int main(int argc, char** argv) {
  ORXBitmapInfoHeader info;
  ImageRecord image = {0};
  const uint8_t* pixel;
  int status;
  if (argc != 2) {
    fprintf(stderr, "usage: read_picture PICTURE.bmp (liborxutil %s)\n", ORXUTIL_VERSION_STRING);
    return 2;
  }
  status = bmpinfo(argv[1], &info);
  if (status != ORX_IMAGE_OK) {
    fprintf(stderr, "read_picture: %s: not a picture the library reads (%d)\n", argv[1], status);
    return 1;
  }
  status = allocimage(&image, info.width, info.height, info.bit_count <= 8 ? 8 : 24);
  if (status == ORX_IMAGE_OK) status = loadbmp(argv[1], &image);
  if (status != ORX_IMAGE_OK) {
    fprintf(stderr, "read_picture: %s: cannot be read (%d)\n", argv[1], status);
    freeimage(&image);
    return 1;
  }
  /* Rows are stored bottom-up: the picture's first row is the last. */
  pixel = image.pixels + (size_t)(info.height - 1) * (size_t)image.pitch;
  if (info.bit_count <= 8) {
    const uint8_t* entry = image.palette + 4 * (size_t)pixel[0];
    printf("%s: %d x %d, %d bits, first pixel %d %d %d\n", argv[1], (int)info.width,
           (int)info.height, (int)info.bit_count, entry[2], entry[1], entry[0]);
  } else {
    printf("%s: %d x %d, %d bits, first pixel %d %d %d\n", argv[1], (int)info.width,
           (int)info.height, (int)info.bit_count, pixel[2], pixel[1], pixel[0]);
  }
  freeimage(&image);
  return 0;
}
