/*
 * Turns the run's arguments into one flat list, in the order the arguments were given. An argument
 * that is a folder is walked into a list of its own, sorted there and then appended, so sorting
 * never mixes the finds of two arguments. Failures travel in the same list as images: an entry
 * with empty_folder or walk_error set stands for a folder, so a caller has to test both before it
 * opens the path.
 */
#include "front/image_list.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "front/text_format.h"
#include "image/journal.h"
#include "platform/platform.h"

namespace {

// The size test keeps the subtraction from wrapping below zero on a short name. A name that is
// nothing but ".cdi" passes.
bool has_cdi_extension(const std::string& name) {
  if (name.size() < 4) return false;
  return lower_ascii(name.substr(name.size() - 4)) == ".cdi";
}

std::string joined(const std::string& folder, const std::string& name, char separator) {
  if (folder.empty()) return name;
  // back() needs a non-empty string, hence the return above. A root such as "/" already ends in a
  // separator and gets no second one.
  const char last = folder.back();
  return folder + (last == '/' || last == '\\' ? "" : std::string(1, separator)) + name;
}

void walk(const std::string& root, const std::string& relative, char separator,
          std::vector<ListedImage>& out) {
  const FolderListing listing = list_folder(root, relative);
  // The listing tells whether an image has a journal beside it: the run need not look. Most
  // folders hold none, and every image of theirs is known to have none at once.
  std::set<std::string> journals;
  // Gathered before any image is looked at, since a journal may be listed after its image. This
  // match is loose; exact names are compared below.
  for (const FolderEntry& e : listing.entries) {
    if (e.name.find(".merrow-journal") != std::string::npos) journals.insert(e.name);
  }
  std::vector<std::string> folders;
  for (const FolderEntry& e : listing.entries) {
    // The relative path keeps '/' on every platform and only the shown path is converted: root
    // "D:\set" with "a/b.cdi" below it is shown as "D:\set\a\b.cdi".
    const std::string below = joined(relative, e.name, '/');
    if (e.folder) {
      // A folder is walked even if its own name ends in .cdi; it is not listed as an image.
      folders.push_back(below);
    } else if (has_cdi_extension(e.name)) {
      ListedImage image;
      std::string shown = below;
      if (separator != '/') std::replace(shown.begin(), shown.end(), '/', separator);
      image.path = joined(root, shown, separator);
      image.root = root;
      image.relative = below;
      image.device = listing.device;
      image.inode = e.inode;
      // A listing that ended in an error may have missed a journal, so it cannot vouch that there
      // is none.
      image.no_journal_listed = listing.error == 0;
      if (!journals.empty()) {
        const std::string journal = journal_path(e.name);
        image.no_journal_listed = image.no_journal_listed && journals.count(journal) == 0 &&
                                  journals.count(unfinished_journal_path(journal)) == 0;
      }
      out.push_back(image);
    }
  }
  // Unreadable, or no descriptor left to read it with: named, never an end of the walk.
  if (listing.error != 0) {
    ListedImage failed;
    std::string shown = relative;
    if (separator != '/') std::replace(shown.begin(), shown.end(), '/', separator);
    failed.path = relative.empty() ? root : joined(root, shown, separator);
    failed.walk_error = listing.error;
    out.push_back(failed);
  }
  for (const std::string& f : folders) walk(root, f, separator, out);
}

void add_folder(const std::string& folder, std::vector<ListedImage>& out) {
  std::vector<ListedImage> found;
  // Paths are joined as the system joins them: with backslashes on Windows.
  walk(folder, "", windows_habits() ? '\\' : '/', found);
  std::sort(found.begin(), found.end(),
            [](const ListedImage& a, const ListedImage& b) { return a.path < b.path; });
  // A folder that could not be read has left a walk_error entry in found, so it is not reported as
  // empty.
  if (found.empty()) {
    ListedImage empty;
    empty.path = folder;
    empty.empty_folder = true;
    out.push_back(empty);
  }
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace

std::vector<ListedImage> expand_image_list(const std::vector<std::string>& paths) {
  std::vector<ListedImage> images;
  for (const std::string& p : paths) {
    std::error_code error;
    // With the error argument is_directory does not throw: a missing or unreadable path gives
    // false and is listed as an image, which leaves the failure to whoever opens it.
    if (!p.empty() && std::filesystem::is_directory(p, error)) {
      add_folder(p, images);
    } else {
      ListedImage image;
      image.path = p;
      images.push_back(image);
    }
  }
  return images;
}
