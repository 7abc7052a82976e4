#include "front/disc_facts.h"

#include "front/problem_table.h"
#include "front/text_format.h"
#include "image/layout.h"

namespace {

const char* const kTargets[] = {"burn",    "gdemu",   "mode",     "flycast",
                                "redream", "lxdream", "libmirage"};

// The console's own targets: a CD-R in it, the drive emulators, and the emulators of it.
bool boots(const std::string& target) {
  return target != "libmirage";
}

// The target a reader's name in a finding's breaks stands for, or null (GD MENU is the card
// manager of GDEMU; Aaru is no target).
const char* target_of(const std::string& word) {
  const std::string name = lower_ascii(word);
  if (name == "gd-menu") return "gdemu";
  for (const char* t : kTargets) {
    if (name == t) return t;
  }
  return nullptr;
}

// Whether the finding refuses the target. Its breaks name readers where only they are refused
// ("open libmirage GD-MENU"); otherwise "open" refuses every target, "boot" those that boot the
// disc, and "burn" the CD-R.
bool refuses(const std::vector<std::string>& breaks, const std::string& target) {
  bool named = false;
  for (const std::string& word : breaks) {
    if (word == "open" || word == "boot" || word == "burn") continue;
    named = true;
    const char* t = target_of(word);
    if (t != nullptr && target == t) return true;
  }
  for (const std::string& word : breaks) {
    if (word == "burn" && target == "burn") return true;
    if (named) continue;
    if (word == "open") return true;
    if (word == "boot" && boots(target)) return true;
  }
  return false;
}

}  // namespace

const char* disc_kind(const Outcome& o) {
  if (o.boot.area.present) return "dreamcast";
  for (const DiscTrack* t : all_tracks(o.disc)) {
    if (t->mode != Audio) return "data";
  }
  return "audio";
}

std::string release_date_text(const BootArea& a) {
  if (!is_release_date(a.release_date)) return a.release_date;
  const std::string& d = a.release_date;
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

std::vector<std::string> region_letters(const BootArea& a) {
  std::vector<std::string> out;
  for (size_t i = 0; i < 3 && i < a.area_symbols.size(); ++i) {
    if (a.area_symbols[i] == kAreaLetters[i]) out.emplace_back(1, kAreaLetters[i]);
  }
  return out;
}

std::vector<std::string> device_names(const BootArea& a) {
  static const char* const kNames[] = {
      "other expansions",
      "Puru Puru pack",
      "microphone",
      "memory card",
      "Start, A, B and directions",
      "C button",
      "D button",
      "X button",
      "Y button",
      "Z button",
      "expanded direction buttons",
      "analog R trigger",
      "analog L trigger",
      "analog horizontal",
      "analog vertical",
      "expanded analog horizontal",
      "expanded analog vertical",
      "gun",
      "keyboard",
      "mouse",
  };
  std::vector<std::string> out;
  if (!a.peripherals_hex) return out;
  for (int bit = 8; bit < 28; ++bit) {
    if ((a.peripheral_bits >> bit) & 1u) out.emplace_back(kNames[bit - 8]);
  }
  return out;
}

std::vector<TargetVerdict> disc_targets(const Outcome& o) {
  std::vector<TargetVerdict> out;
  for (const char* name : kTargets) {
    TargetVerdict v;
    v.name = name;
    for (const Finding& f : o.findings) {
      if (!refuses(finding_breaks(f), name)) continue;
      v.ok = false;
      const std::string code = finding_name(f.code());
      bool listed = false;
      for (const std::string& c : v.codes) listed = listed || c == code;
      if (!listed) v.codes.push_back(code);
    }
    out.push_back(v);
  }
  return out;
}
