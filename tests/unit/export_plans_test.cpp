// The exports' plans on values: the CUE sheet and its files planned from small disc models, and
// the V3.5 header built from real writers' headers of every version and form, read back by the
// tests' own reader.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "cdi_reader.h"
#include "disc_image.h"
#include "engine_run.h"
#include "export/cue_sheet.h"
#include "export/v35_header.h"
#include "fixture.h"
#include "image/layout.h"

namespace {

// Drives two parameterised suites, each a table of cases fed one by one to a single test body. A
// CuePlans case runs from track values through disc_of_tracks and an optional change into
// plan_cue, whose refusal, sheet, notes and file pieces are then checked. A V35Headers case builds
// an image, parses its header, has v35_header write the copy, and compares source and copy through
// read_cdi, so the parser under test does not judge its own result. The track helper keeps its
// values consistent: a length of 302 gives a total and total copy of 452.
DiscTrack track(int number, int session, int mode, int32_t length, int64_t size) {
  DiscTrack t;
  t.number = number;
  t.session = session;
  t.mode = mode;
  t.sector_size = size;
  t.pregap = 150;
  t.length = length;
  t.total = t.total_copy = 150 + length;
  t.index_count = 2;
  return t;
}

// Tracks of one session after another, each starting where the one before ends, and a second
// session 11,400 sectors on, as burners place it.
Disc disc_of_tracks(const std::vector<std::vector<DiscTrack>>& sessions) {
  Disc d;
  d.version = V35;
  d.session_count = static_cast<int>(sessions.size());
  int32_t start = 0;
  for (size_t s = 0; s < sessions.size(); ++s) {
    DiscSession session;
    // Taken by value, so that setting the start leaves the case's own tracks as they were.
    for (DiscTrack t : sessions[s]) {
      t.start = start;
      start += t.total;
      session.tracks.push_back(t);
    }
    d.sessions.push_back(session);
    // One 302-sector track leaves start at 452, so session 2 begins at 452 + 11250 = 11702 and its
    // audio or data proper at 11852, which is 11,400 past the end of session 1. The last session
    // adds the gap too, but start is not read again.
    start += 11400 - 150;  // the gap counts the next session's first pregap
  }
  // Comes after the loop because it needs every start set, and before stored_data_end, which puts
  // the header right behind the placed tracks.
  place_tracks(d);
  d.header_at = stored_data_end(d);
  return d;
}

// Filled by position, so a case with a change must also spell out its refusal and notes. The
// unnamed namespace keeps this type apart from the PlanCase of plan_test.cpp.
struct PlanCase {
  const char* name;
  std::vector<std::vector<DiscTrack>> tracks;
  ExportRequest request;
  std::string sheet;  // the whole sheet, or empty when refused
  // NotAsked means the plan must be accepted; with another code the test compares nothing but the
  // code.
  ExportCode refused = ExportCode::NotAsked;
  // Compared as a whole vector, so order and repeats count, and an empty list demands that no note
  // is given.
  std::vector<ExportNote> notes = {};
  // Applied to the finished disc just before planning, to break one thing in an otherwise
  // consistent model; null leaves the disc as built.
  std::function<void(Disc&)> change = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the struct's bytes.
void PrintTo(const PlanCase& c, std::ostream* os) {
  *os << c.name;
}

ExportRequest raw_request() {
  ExportRequest r;
  r.raw = true;
  return r;
}

// Without this flag a sector with sub-channel data is refused, as the 2368-byte case expects; with
// it the 2448-byte case is accepted with a note.
ExportRequest drop_request() {
  ExportRequest r;
  r.drop_subchannel = true;
  return r;
}

// Times in the sheets are minutes, seconds and frames at 75 sectors a second, so a 150-sector
// pregap is 00:02:00. REM SESSION lines are expected only when there are two sessions. Audio of
// 302 sectors passes without a note while 200 brings ShortAudio, even though that track's file
// also takes the next track's pregap.
std::vector<PlanCase> plan_cases() {
  return {
      {"audio and data, two sessions",
       {{track(1, 1, Audio, 302, 2352)}, {track(2, 2, Mode2, 1000, 2336)}},
       {},
       "REM SESSION 01\r\nFILE \"game (Track 01).bin\" BINARY\r\n  TRACK 01 AUDIO\r\n"
       "    INDEX 01 00:00:00\r\nREM SESSION 02\r\nFILE \"game (Track 02).bin\" BINARY\r\n"
       "  TRACK 02 MODE2/2336\r\n    INDEX 01 00:00:00\r\n"},
      {"data stored in 2336 bytes, raw",
       {{track(1, 1, Audio, 302, 2352)}, {track(2, 2, Mode2, 1000, 2336)}},
       raw_request(),
       "REM SESSION 01\r\nFILE \"game (Track 01).bin\" BINARY\r\n  TRACK 01 AUDIO\r\n"
       "    INDEX 01 00:00:00\r\nREM SESSION 02\r\nFILE \"game (Track 02).bin\" BINARY\r\n"
       "  TRACK 02 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"},
      {"audio pregaps end the file before",
       {{track(1, 1, Audio, 302, 2352), track(2, 1, Audio, 400, 2352)}},
       {},
       "FILE \"game (Track 01).bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
       "FILE \"game (Track 02).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n"
       "    REM PREGAP IN PREVIOUS FILE 00:02:00\r\n    INDEX 01 00:00:00\r\n"},
      {"an audio pregap behind raw data keeps its own file",
       {{track(1, 1, Mode1, 1000, 2352), track(2, 1, Audio, 400, 2352)}},
       {},
       "FILE \"game (Track 01).bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
       "FILE \"game (Track 02).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n"
       "    INDEX 01 00:02:00\r\n",
       ExportCode::NotAsked,
       {ExportNote::PregapInOwnFile}},
      {"Mode 2 in 2048 bytes is rebuilt",
       {{track(1, 1, Mode2, 1000, 2048)}},
       {},
       "FILE \"game (Track 01).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n",
       ExportCode::NotAsked,
       {ExportNote::Mode2Rebuilt}},
      {"a short audio track is warned about",
       {{track(1, 1, Audio, 200, 2352), track(2, 1, Audio, 400, 2352)}},
       {},
       "FILE \"game (Track 01).bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
       "FILE \"game (Track 02).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n"
       "    REM PREGAP IN PREVIOUS FILE 00:02:00\r\n    INDEX 01 00:00:00\r\n",
       ExportCode::NotAsked,
       {ExportNote::ShortAudio}},
      {"sub-channel data dropped",
       {{track(1, 1, Audio, 302, 2448)}},
       drop_request(),
       "FILE \"game (Track 01).bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n",
       ExportCode::NotAsked,
       {ExportNote::SubchannelDropped}},
      {"sub-channel data refused",
       {{track(1, 1, Audio, 302, 2368)}},
       {},
       "",
       ExportCode::Subchannel},
      {"Mode 1 in 2336 bytes has no type",
       {{track(1, 1, Mode1, 1000, 2336)}},
       {},
       "",
       ExportCode::SectorForm},
      {"three sessions",
       {{track(1, 1, Audio, 302, 2352)},
        {track(2, 2, Audio, 302, 2352)},
        {track(3, 3, Mode2, 1000, 2336)}},
       {},
       "",
       ExportCode::TooManySessions},
      {"session 2 misplaced",
       {{track(1, 1, Audio, 302, 2352)}, {track(2, 2, Mode2, 1000, 2336)}},
       {},
       "",
       ExportCode::SessionMisplaced,
       {},
       [](Disc& d) {
         // Moves session 2 from 11702 to 11704: two sectors are enough for a refusal.
         d.sessions[1].tracks[0].start += 2;
         // Places the tracks again, since the first placement was made from the old start.
         place_tracks(d);
       }},
      {"a first track not at LBA 0",
       {{track(1, 1, Mode1, 1000, 2048)}},
       {},
       "",
       ExportCode::SessionMisplaced,
       {},
       [](Disc& d) {
         d.sessions[0].tracks[0].start = 10;
         place_tracks(d);
       }},
      {"a pregap and length the total does not hold",
       {{track(1, 1, Mode1, 1000, 2048)}},
       {},
       "",
       ExportCode::TrackValues,
       {},
       [](Disc& d) { d.sessions[0].tracks[0].total = 1000; }},
  };
}

class CuePlans : public testing::TestWithParam<PlanCase> {};

TEST_P(CuePlans, AreTheExpectedSheets) {
  const PlanCase& c = GetParam();
  Disc d = disc_of_tracks(c.tracks);
  if (c.change) c.change(d);
  const CuePlan plan = plan_cue(d, "game", c.request);
  EXPECT_EQ(plan.refusal.code, c.refused);
  // A refused case has an empty sheet in the table, so nothing further can be compared.
  if (c.refused != ExportCode::NotAsked) return;
  EXPECT_EQ(cue_sheet(plan), c.sheet);
  std::vector<ExportNote> notes;
  for (const ExportNoteAt& n : plan.notes) notes.push_back(n.note);
  EXPECT_EQ(notes, c.notes);
  // Every piece lies inside its track's stored sectors, and each file holds its track's
  // sectors after its own pregap, whatever else it holds.
  for (const CueFile& f : plan.files) {
    int64_t own = 0;
    for (const CuePiece& p : f.pieces) {
      EXPECT_GE(p.first, 0);
      EXPECT_LE(p.first + p.count, p.track->total);
      // Compares addresses, not values, so a following track's pregap at the end of this file is
      // left out of the sum.
      if (p.track == f.track) own += p.count;
    }
    // A pregap kept in the track's own file has to be counted by index0: 150 + 400 = 550 sectors
    // for the audio track behind raw data. One moved to the file before leaves the length alone.
    EXPECT_EQ(own, f.index0 + f.track->length);
  }
}

INSTANTIATE_TEST_SUITE_P(OnValues, CuePlans, testing::ValuesIn(plan_cases()),
                         [](const testing::TestParamInfo<PlanCase>& p) {
                           std::string name = p.param.name;
                           for (char& ch : name) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs unique names, so two cases must not differ in punctuation
                             // alone. The cast matters because isalnum is undefined for negative
                             // char values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

struct HeaderForm {
  const char* name;
  uint32_t version;
  std::function<void(TrackShape&)> change;
  // Being V3.5 is not enough: the plain form and the one with every block are still expected to be
  // rewritten.
  bool already;  // a V3.5 image in DiscJuggler 3.5's form: nothing to do
};

std::vector<HeaderForm> header_forms() {
  std::vector<HeaderForm> forms;
  // Three forms in each of three versions make nine cases, and only V3.5 with both the capacity
  // and the extra block expects already to be true.
  for (uint32_t v : {V2, V3, V35}) {
    forms.push_back({"plain", v, [](TrackShape&) {}, false});
    forms.push_back({"every block", v, [](TrackShape& t) { add_every_block(t); }, false});
    forms.push_back({"3.5's form", v,
                     [](TrackShape& t) {
                       t.capacity_block = true;
                       t.extra_block = true;
                     },
                     v == V35});
  }
  return forms;
}

void PrintTo(const HeaderForm& f, std::ostream* os) {
  *os << f.name;
}

class V35Headers : public testing::TestWithParam<HeaderForm> {};

// The V3.5 header of a real writer's image of two sessions: the tests' own reader reads the
// copy as V3.5, whole and consistent, with every track's values as the source has them.
TEST_P(V35Headers, ReadAsTheirSourceReads) {
  const HeaderForm& form = GetParam();
  ImageShape shape = audio_tracks({302, 400}, form.version);
  TrackShape boot;
  boot.mode = Mode2;
  boot.length = 1000;
  // The first session takes 452 + 550 = 1002 sectors, which puts this start at 12402.
  boot.start = 150 + 302 + 150 + 400 + 11400;
  shape.later_sessions = {{boot}};
  // Both sessions get the form, so that no track of the image is left in another one.
  for (TrackShape& t : shape.tracks) form.change(t);
  for (TrackShape& t : shape.later_sessions[0]) form.change(t);
  const BuiltImage built = build_real_image(shape);
  const HeaderCopy header = header_of(built);
  const Disc disc = parse_disc(header, form.version);
  ASSERT_TRUE(disc.whole);
  const V35Header copy = v35_header(header, disc);
  ASSERT_TRUE(copy.read);
  EXPECT_EQ(copy.already, form.already);
  std::vector<uint8_t> bytes = copy.bytes;
  // Made from the size of the header alone, so it must be computed before the trailer is appended
  // to the same bytes.
  const std::vector<uint8_t> trailer = v35_trailer(static_cast<int64_t>(bytes.size()));
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  const CdiView was = read_cdi(built.bytes, built.base);
  // These bytes begin at the header rather than at the start of the image, so the reader is given
  // the header's offset as their base; that is why header_offset can be checked against the
  // source's.
  const CdiView now = read_cdi(bytes, built.header_at);
  ASSERT_TRUE(now.header_ok);
  EXPECT_EQ(now.version, V35);
  EXPECT_TRUE(now.complete);
  EXPECT_EQ(now.header_offset, built.header_at);
  // Asserts rather than expects, here and for the track counts, because the loops index both views
  // by the source's sizes.
  ASSERT_EQ(now.sessions.size(), was.sessions.size());
  for (size_t s = 0; s < was.sessions.size(); ++s) {
    ASSERT_EQ(now.sessions[s].size(), was.sessions[s].size());
    for (size_t k = 0; k < was.sessions[s].size(); ++k) {
      const ReadTrack &a = was.sessions[s][k], &b = now.sessions[s][k];
      EXPECT_EQ(b.pregap, a.pregap);
      EXPECT_EQ(b.length, a.length);
      EXPECT_EQ(b.start, a.start);
      EXPECT_EQ(b.total, a.total);
      EXPECT_EQ(b.copy, a.copy);
      EXPECT_EQ(b.mode, a.mode);
      EXPECT_EQ(b.read_mode, a.read_mode);
    }
  }
  EXPECT_TRUE(consistency_problems(now).empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, V35Headers, testing::ValuesIn(header_forms()),
                         [](const testing::TestParamInfo<HeaderForm>& p) {
                           // The version goes in front because the three form names repeat for
                           // every version and would otherwise collide.
                           std::string name =
                               std::string(version_label(p.param.version)) + "_" + p.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
