// Merrow: lists the tracks of a CDI image's first session and lengthens every audio track
// shorter than 302 sectors, which would otherwise break the burn.
#include <cstdio>
#include <string>

#include "front/platform.h"
#include "repair/scan_image.h"

int main(int argc, char** argv) {
  prepare_process();
  if (argc >= 2 && answer_program_option(argv[1])) return 0;
  prepare_console();
  printf("Merrow " MERROW_RELEASE "\n\n");
  // The first argument is the image; any further ones are ignored. It is taken whole, however
  // long: the system decides whether such a path can be opened.
  std::string path;
  if (argc >= 2) {
    path = argv[1];
  } else if (choose_image_file(path)) {
    printf("Exit requested by user");
    detach_console();
    end_process();
  }
  return scan_image(path);
}
