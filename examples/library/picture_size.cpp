// picture_size: a C++ program built against an installed liborxutil through
// its CMake package (find_package(orxutil CONFIG), target orxutil::orxutil;
// CMakeLists.txt beside this file). It includes every public header and
// prints the size of each BMP picture named, as the library reads it.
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

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: picture_size PICTURE.bmp... (liborxutil %s)\n",
                 ORXUTIL_VERSION_STRING);
    return 2;
  }
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    ORXBitmapInfoHeader info{};
    if (const int status = bmpinfo(argv[i], &info); status != ORX_IMAGE_OK) {
      std::fprintf(stderr, "picture_size: %s: not a picture the library reads (%d)\n", argv[i],
                   status);
      ++failures;
      continue;
    }
    std::printf("%s: %d x %d\n", argv[i], int(info.width), int(info.height));
  }
  return failures ? 1 : 0;
}
