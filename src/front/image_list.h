// The images a run goes through: each argument that names a folder stands for every .cdi file
// under it, in sorted path order; every other argument is an image as it is given.
#pragma once

#include <string>
#include <vector>

struct ListedImage {
  std::string path;
  bool empty_folder = false;  // a folder with no .cdi file under it, which stands for nothing
  int walk_error = 0;         // a folder under it that could not be read: errno of the failure
};

// Every entry named *.cdi under a folder is listed, whatever it is, so that the run names each
// one it cannot process (a FIFO, a link to a device or to nothing) instead of passing it over.
// Links to folders are not followed, so a link that points back up cannot make the walk
// endless; a folder is read whole and closed before the walk goes into the folders it holds,
// so the walk keeps one folder open at a time however deep it goes.
std::vector<ListedImage> expand_image_list(const std::vector<std::string>& paths);
