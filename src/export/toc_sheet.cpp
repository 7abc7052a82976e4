#include "export/toc_sheet.h"

#include "image/layout.h"
#include "image/msf.h"

namespace {

// Where a track's pregap lies: in which file, from which of its sectors.
struct PregapAt {
  const CueFile* file = nullptr;
  int64_t from = 0;
};

const char* track_mode(const CueFile& f) {
  if (f.track->mode == Audio) return "AUDIO";
  if (f.type == "MODE1/2048") return "MODE1";
  if (f.type == "MODE1/2352") return "MODE1_RAW";
  if (f.type == "MODE2/2336") return "MODE2_FORM_MIX";
  return "MODE2_RAW";
}

// A portion of a file, in the statement its track's type takes: audio by sectors as MSF,
// data from a byte offset.
std::string portion(const CueFile& f, int64_t from, int64_t count) {
  if (f.track->mode == Audio) {
    return "AUDIOFILE \"" + f.name + "\" SWAP " + msf(from) + " " + msf(count) + "\n";
  }
  return "DATAFILE \"" + f.name + "\" #" + std::to_string(from * f.sector_size) + " " + msf(count) +
         "\n";
}

std::string track_text(const CueFile& f, const PregapAt& pregap) {
  std::string text = "\n// Track " + std::to_string(f.track->number) + "\n";
  text += std::string("TRACK ") + track_mode(f) + "\nNO COPY\n";
  if (f.track->mode == Audio) text += "NO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n";
  const int64_t length = f.track->length;
  if (pregap.file != nullptr) {
    text += portion(*pregap.file, pregap.from, f.track->pregap);
    text += "START\n";
  }
  if (f.index0 > 0) {
    text += portion(f, 0, f.index0 + length);
    text += "START " + msf(f.index0) + "\n";
  } else {
    text += portion(f, 0, length);
  }
  return text;
}

}  // namespace

std::vector<TocSheet> toc_sheets(const CuePlan& plan, const std::string& name) {
  std::vector<TocSheet> sheets;
  const std::string base = cue_quotable(name);
  const bool two = !plan.files.empty() && plan.files.back().track->session > 1;
  bool data = false;
  for (const CueFile& f : plan.files) data = data || f.track->mode != Audio;
  bool mode2 = false;
  for (const CueFile& f : plan.files) mode2 = mode2 || f.track->mode == Mode2;
  // Every session of a disc of two is CD_ROM_XA, which cdrdao asks of --multi.
  const char* type = two || mode2 ? "CD_ROM_XA" : data ? "CD_ROM" : "CD_DA";
  for (size_t i = 0; i < plan.files.size(); ++i) {
    const CueFile& f = plan.files[i];
    if (sheets.empty() || sheets.back().session != f.track->session) {
      TocSheet s;
      s.session = f.track->session;
      s.name = two ? base + " (Session " + std::to_string(s.session) + ").toc" : base + ".toc";
      s.text = std::string(two ? "// Session " + std::to_string(s.session) + " of 2\n" : "") +
               type + "\n";
      sheets.push_back(s);
    }
    // A pregap folded into the previous file is that file's last piece of this track.
    PregapAt pregap;
    if (i > 0 && f.index0 == 0 && f.track->pregap > 0) {
      const CueFile& before = plan.files[i - 1];
      int64_t from = 0;
      for (const CuePiece& p : before.pieces) {
        if (p.track == f.track) {
          pregap.file = &before;
          pregap.from = from;
        }
        from += p.count;
      }
    }
    sheets.back().text += track_text(f, pregap);
  }
  return sheets;
}
