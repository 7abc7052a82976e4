// The images a run goes through: each argument that names a folder stands for every .cdi file
// under it, in sorted path order; every other argument is an image as it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ListedImage {
  std::string path;
  // Found by a folder walk: the folder given and the path below it, by which the image is opened
  // as the walk reached it. Empty for an image named as it is.
  std::string root, relative;
  // Its device and inode as the folder's listing gave them; 0 where it gave none.
  uint64_t device = 0, inode = 0;
  // The listing showed no journal beside it, finished or not: none needs looking for.
  bool no_journal_listed = false;
  bool empty_folder = false;  // a folder with no .cdi file under it, which stands for nothing
  int walk_error = 0;         // a folder under it that could not be read: errno of the failure
};

// Every entry named *.cdi under a folder is listed, whatever it is, so that the run names each
// one it cannot process (a FIFO, a link to a device or to nothing) instead of passing it over.
// Links to folders are not followed, so a link that points back up cannot make the walk
// endless; a folder is reached from the one before it by name, never through a link, so that a
// folder swapped for a link cannot lead the walk out of its tree, and a path of any length is
// walked. A folder is read whole and closed before the walk goes into the folders it holds, so
// the walk keeps one folder open at a time however deep it goes.
std::vector<ListedImage> expand_image_list(const std::vector<std::string>& paths);
