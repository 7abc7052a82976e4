// The images a run goes through: each argument that names a folder stands for every .cdi file
// under it, in sorted path order; every other argument is an image as it is given.
#pragma once

#include <string>
#include <vector>

struct ListedImage {
  std::string path;
  bool empty_folder = false;  // a folder with no .cdi file under it, which stands for nothing
};

std::vector<ListedImage> expand_image_list(const std::vector<std::string>& paths);
