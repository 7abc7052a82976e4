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

// Every .cdi file under folder. Links to folders are not followed, so a link that points back
// up cannot make the walk endless; a folder that cannot be read is passed over.
void add_folder(const std::string& folder, std::vector<ListedImage>& out) {
  std::vector<std::string> found;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code type_error;
    const std::string path = it->path().string();
    if (has_cdi_extension(path) && it->is_regular_file(type_error)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  if (found.empty()) out.push_back({folder, true});
  for (const std::string& f : found) out.push_back({f});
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
