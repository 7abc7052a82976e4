#include "front/image_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool has_cdi_extension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".cdi";
}

void walk(const fs::path& folder, std::vector<ListedImage>& out) {
  std::vector<fs::path> folders;
  {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      std::error_code type_error;
      const fs::file_status status = it->symlink_status(type_error);
      if (!type_error && fs::is_directory(status)) {
        folders.push_back(it->path());
      } else if (has_cdi_extension(it->path().filename().string())) {
        out.push_back({it->path().string()});
      }
    }
    // Unreadable, or no descriptor left to read it with: named, never an end of the walk.
    if (error) out.push_back({folder.string(), false, error.value()});
  }
  for (const fs::path& f : folders) walk(f, out);
}

void add_folder(const std::string& folder, std::vector<ListedImage>& out) {
  std::vector<ListedImage> found;
  walk(folder, found);
  std::sort(found.begin(), found.end(),
            [](const ListedImage& a, const ListedImage& b) { return a.path < b.path; });
  if (found.empty()) out.push_back({folder, true});
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace

std::vector<ListedImage> expand_image_list(const std::vector<std::string>& paths) {
  std::vector<ListedImage> images;
  for (const std::string& p : paths) {
    std::error_code error;
    if (!p.empty() && fs::is_directory(p, error)) {
      add_folder(p, images);
    } else {
      images.push_back({p});
    }
  }
  return images;
}
