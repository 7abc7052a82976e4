/*
 * Turns the model of a disc and what was read of its boot track into findings. Each check is a
 * small function that appends to one shared list and keeps no other state, so a check never
 * depends on what another found. check_disc runs them in a fixed order, which is the order of the
 * findings it returns. check_sectors works apart from it: it appends to a list the caller already
 * has, once the sectors themselves have been read.
 */
#include "check/check_disc.h"

#include <cctype>
#include <utility>

#include "image/layout.h"

namespace {

using Findings = std::vector<Finding>;

// The finding's code is not set here: Finding::code() takes it from the position of the facts in
// the variant, so FindingFacts and FindingCode must list the same things in the same order.
// Session 0 stands for the disc as a whole.
Finding of(FindingFacts facts, int session = 0) {
  Finding f;
  f.session = session;
  f.facts = std::move(facts);
  return f;
}

Finding at(const DiscTrack& t, FindingFacts facts) {
  Finding f = of(std::move(facts), t.session);
  f.track = t.number;
  return f;
}

// Walks the sessions from the back and skips those with no tracks, so an empty last session does
// not hide the track before it. A disc with no tracks gives false.
bool last_track_is_data(const Disc& disc) {
  for (auto s = disc.sessions.rbegin(); s != disc.sessions.rend(); ++s) {
    if (!s->tracks.empty()) return s->tracks.back().mode != Audio;
  }
  return false;
}

// Looks at the first session alone: a short audio track in a later one gives no finding.
void short_audio_tracks(const Disc& disc, Findings& out) {
  if (disc.sessions.empty()) return;
  for (const DiscTrack& t : disc.sessions.front().tracks) {
    if (t.mode == Audio && t.length < MinTrackSectors) {
      out.push_back(at(t, facts::ShortAudioTrack{t.length}));
    }
  }
}

void truncated(const Disc& disc, Findings& out) {
  // Data that ends exactly at the header is whole; only data reaching past it is reported.
  const int64_t reach = stored_data_end(disc);
  if (reach > disc.header_at) out.push_back(of(facts::Truncated{reach, disc.header_at}));
}

void totals(const Disc& disc, Findings& out) {
  for (const DiscTrack* t : all_tracks(disc)) {
    // Added in 64 bits, so that large values from a damaged descriptor cannot wrap. A pregap of
    // 150 and a length of 300 need a total of 450.
    const int64_t sum = static_cast<int64_t>(t->pregap) + t->length;
    if (t->total != sum) {
      out.push_back(at(*t, facts::TotalMismatch{t->total, sum, false}));
    } else if (t->total_copy != t->total) {
      out.push_back(at(*t, facts::TotalMismatch{t->total, t->total_copy, true}));
    }
  }
}

void chains(const Disc& disc, Findings& out) {
  for (const DiscSession& s : disc.sessions) {
    // Starts at the second track, since the first has none before it in its session; starts are
    // not compared across sessions. A track that starts at 0 with a total of 450 needs the next to
    // start at 450.
    for (size_t i = 1; i < s.tracks.size(); ++i) {
      const DiscTrack& before = s.tracks[i - 1];
      const int64_t end = static_cast<int64_t>(before.start) + before.total;
      if (s.tracks[i].start != end) {
        out.push_back(at(s.tracks[i], facts::NotChained{s.tracks[i].start, end}));
      }
    }
  }
}

// Whether each of the area symbols is its region's letter or a blank, and one is a letter.
bool area_symbols_sound(const std::string& symbols) {
  bool any = false;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const char c = symbols[i];
    if (c == ' ' || c == '\0') continue;
    // Only the first three places may hold a letter, each its own; from the fourth on, anything
    // but a blank fails.
    if (i >= 3 || c != kAreaLetters[i]) return false;
    any = true;
  }
  return any;
}

bool same_hex(const std::string& stored, uint16_t crc) {
  static const char kDigits[] = "0123456789ABCDEF";
  if (stored.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    // Takes the highest digit first: for 0x1A2F the shifts 12, 8, 4 and 0 give 1, A, 2 and F.
    const char want = kDigits[(crc >> (12 - 4 * i)) & 0xF];
    // Lower-case digits pass too. The cast is needed because toupper is undefined for a negative
    // char.
    if (std::toupper(static_cast<unsigned char>(stored[static_cast<size_t>(i)])) != want) {
      return false;
    }
  }
  return true;
}

// The fields the console's tools write in a form of their own, each that is not in it.
void boot_area_fields(const DiscTrack& track, const BootArea& a, Findings& out) {
  // The computed CRC goes with every field, but it has a meaning only for DeviceCrc.
  const auto bad = [&](BootField field, const std::string& value) {
    out.push_back(at(track, facts::BootAreaField{field, value, a.crc_computed}));
  };
  if (!same_hex(a.device_crc, a.crc_computed)) bad(BootField::DeviceCrc, a.device_crc);
  // Disc 1 of 2 passes; disc 0 of 1 and disc 3 of 2 do not. The value shown is the whole device
  // field.
  if (a.disc < 1 || a.discs < 1 || a.disc > a.discs) bad(BootField::DiscNumber, a.device);
  if (!area_symbols_sound(a.area_symbols)) {
    std::string shown = a.area_symbols;
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\0')) shown.pop_back();
    bad(BootField::AreaSymbols, shown);
  }
  if (!a.peripherals_hex) bad(BootField::Peripherals, a.peripherals);
  if (!is_release_date(a.release_date)) bad(BootField::ReleaseDate, a.release_date);
}

void boot_checks(const Disc& disc, const BootProbe& boot, Findings& out) {
  // This also turns away a probe with no boot track, before the track is dereferenced below.
  if (!looks_like_dreamcast(disc, boot)) return;
  const DiscTrack* track = boot_track(disc);
  // Without a boot area there are no fields to compare, so this finding stands for all that
  // follow.
  if (!boot.area.present) {
    out.push_back(at(*track, facts::NoBootArea{}));
    return;
  }
  if (boot.built_for != boot.track_lba) {
    out.push_back(at(*track, facts::LbaMismatch{boot.built_for, boot.track_lba}));
  }
  // Looked up under the start the file system was built for: one mismatch, not two findings.
  if (boot.root_sector >= 0 && !boot.area.boot_file.empty() && !boot.boot_file_found) {
    out.push_back(at(*track, facts::BootFileMissing{boot.area.boot_file}));
  }
  if (track->mode != Mode2) out.push_back(at(*track, facts::BootTrackNotMode2{track->mode}));
  boot_area_fields(*track, boot.area, out);
}

DiscLayout layout_of(const Disc& disc) {
  if (disc.sessions.size() == 1) return SingleSession;
  if (disc.sessions.size() != 2) return OtherLayout;
  // Both start false for an empty first session, which is then neither audio nor data. A first
  // session that mixes the two clears both and ends as OtherLayout.
  bool first_audio = !disc.sessions[0].tracks.empty(), first_data = first_audio;
  for (const DiscTrack& t : disc.sessions[0].tracks) {
    first_audio = first_audio && t.mode == Audio;
    first_data = first_data && t.mode != Audio;
  }
  if (!last_track_is_data(disc)) return OtherLayout;
  return first_audio ? AudioData : first_data ? DataData : OtherLayout;
}

void layout(const Disc& disc, const BootProbe& boot, Findings& out) {
  // The layout is a description rather than an error: any disc with a boot area gets one.
  if (!boot.area.present) return;
  out.push_back(of(facts::Layout{layout_of(disc)}));
}

void length(const Disc& disc, Findings& out) {
  const int64_t end = disc_end_lba(disc);
  // An end of exactly 360000 still fits; 360001 is too long.
  if (end > kEightyMinutes) out.push_back(of(facts::TooLong{end}));
}

void read_modes(const Disc& disc, Findings& out) {
  for (const DiscTrack* t : all_tracks(disc)) {
    // Sectors of 2368 or 2448 bytes: a full 2352-byte sector with 16 or 96 more bytes stored after
    // it.
    if (t->sector_size == 2352 + 16 || t->sector_size == 2352 + 96) {
      out.push_back(at(*t, facts::ReadModeRefused{t->sector_size}));
    }
  }
}

void sessions(const Disc& disc, const BootProbe& boot, Findings& out) {
  if (!boot.area.present) return;
  const bool data_last = last_track_is_data(disc);
  // Either cause is enough, and one finding carries both facts.
  if (disc.session_count != 2 || !data_last) {
    out.push_back(of(facts::SessionsRefused{disc.session_count, data_last}));
  }
}

void version(const Disc& disc, Findings& out) {
  if (disc.version == V2 || disc.version == V3) out.push_back(of(facts::OldVersion{disc.version}));
}

void indexes(const Disc& disc, Findings& out) {
  for (const DiscTrack* t : all_tracks(disc)) {
    if (t->index_count > desc::kElementsHandled) {
      out.push_back(at(*t, facts::ManyIndexes{t->index_count}));
    }
  }
}

void descriptors(const Disc& disc, Findings& out) {
  if (!disc.whole) out.push_back(of(facts::BadDescriptor{}, disc.broken_session));
}

}  // namespace

bool looks_like_dreamcast(const Disc& disc, const BootProbe& boot) {
  if (boot.track == 0 || !boot.has_file_system) return false;
  if (boot.area.present) return true;
  // Lets a disc without a boot area through on its layout alone, which is how boot_checks comes to
  // report NoBootArea.
  if (disc.sessions.size() == 2 && last_track_is_data(disc)) return true;
  for (const DirectoryEntry& e : boot.root_entries) {
    // The name must match exactly, case included.
    if (e.name == "1ST_READ.BIN") return true;
  }
  return false;
}

std::vector<Finding> check_disc(const Disc& disc, const BootProbe& boot) {
  Findings out;
  short_audio_tracks(disc, out);
  truncated(disc, out);
  totals(disc, out);
  chains(disc, out);
  descriptors(disc, out);
  boot_checks(disc, boot, out);
  length(disc, out);
  read_modes(disc, out);
  sessions(disc, boot, out);
  version(disc, out);
  indexes(disc, out);
  layout(disc, boot, out);
  return out;
}

void check_sectors(const Disc& disc, const std::vector<TrackSectors>& tracks,
                   std::vector<Finding>& findings) {
  for (const TrackSectors& s : tracks) {
    for (const DiscTrack* t : all_tracks(disc)) {
      // Results are paired with tracks by number, not by position; a result whose number is not on
      // the disc adds nothing. One track can give all three findings below.
      if (t->number != s.track) continue;
      if (s.bad > 0) {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const LbaRange& r : s.bad_ranges) ranges.emplace_back(r.first, r.last);
        findings.push_back(at(*t, facts::SectorErrors{s.bad, s.checked, s.first_bad, ranges}));
      }
      // A sector that could not be read is never called sound.
      if (s.unreadable > 0) {
        findings.push_back(
            at(*t, facts::SectorUnreadable{s.unreadable, s.read_error, s.first_unreadable}));
      }
      // The whole is the sum of three separate counts: 70 checked, 20 unchecked and 10 unreadable
      // make 20 of 100. Bad sectors are already among the checked.
      if (s.unchecked > 0) {
        findings.push_back(
            at(*t, facts::SectorsUnchecked{s.unchecked, s.checked + s.unchecked + s.unreadable,
                                           s.no_codes}));
      }
    }
  }
}
