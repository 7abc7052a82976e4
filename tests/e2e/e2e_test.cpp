// The end-to-end table: each case builds an image, runs the built program on it and compares
// the whole transcript, the message box and every byte of the image afterwards.
//
// MERROW_E2E_PROGRAM names the program; MERROW_E2E_LAUNCHER, when set, the command that runs
// it (wine, for merrow.exe). MERROW_E2E_WINDOWS=1 says the program is the Windows build: its
// transcript has CRLF line ends and its boxes are windows, not text on standard error. The
// same settings can come from a file that MERROW_E2E_CONFIG names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "fixture.h"
#include "run_program.h"

namespace {

// ---- configuration -------------------------------------------------------------------------

struct Config {
  // The path of the program to run, kept whole, so it may hold blanks, unlike the words of
  // launcher.
  std::string program;
  // The words that come before the program in the command line; empty when the program runs
  // directly.
  std::vector<std::string> launcher;
  bool windows = false;
};

std::string env(const char* name) {
  // An unset variable and an empty one both come back as an empty string, because getenv's null
  // must not reach std::string.
  const char* v = getenv(name);
  return v != nullptr ? v : "";
}

// From the variables, or from the file that MERROW_E2E_CONFIG names: lines of program=,
// launcher=, windows=1 and env=NAME=VALUE (a variable for the program's environment).
const Config& config() {
  // The lambda runs once, at the first call, and later calls return the same object. A change to
  // the variables after that has no effect on it.
  static const Config c = [] {
    Config made;
    std::string launcher = env("MERROW_E2E_LAUNCHER");
    made.program = env("MERROW_E2E_PROGRAM");
    made.windows = env("MERROW_E2E_WINDOWS") == "1";
    // The file is read after the variables, so its lines override what they gave. The launcher
    // stays one string until the end, for either source may set it.
    const std::vector<uint8_t> bytes = read_file(env("MERROW_E2E_CONFIG"));
    std::istringstream file(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(file, line);) {
      // The split is at the first '=' only. In env=NAME=VALUE the key is "env" and the value
      // "NAME=VALUE", which is split once more below. A line without '=' is skipped.
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "program") made.program = value;
      if (key == "launcher") launcher = value;
      if (key == "windows") made.windows = value == "1";
      if (key == "env") {
        const size_t at = value.find('=');
        // This sets the variable in the test process itself, and the last argument, 1, replaces a
        // value that is already there.
        setenv(value.substr(0, at).c_str(), value.substr(at + 1).c_str(), 1);
      }
    }
    std::istringstream words(launcher);
    // The launcher is split at blanks with no regard for quotes, so a launcher path that holds a
    // blank would become two words.
    for (std::string word; words >> word;) made.launcher.push_back(word);
    return made;
  }();
  return c;
}

bool windows_build() {
  return config().windows;
}

// Puts the launcher's words first, then the program, then the case's arguments. Each argument
// stays an element of its own, which is what lets a case pass an empty name or one with blanks in
// it.
std::vector<std::string> command_line(const std::vector<std::string>& args) {
  std::vector<std::string> argv = config().launcher;
  argv.push_back(config().program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The system's text for an error, as the program under test prints it.
std::string error_text(int error) {
  if (!windows_build()) return strerror(error);
  switch (error) {
    case ENOENT:
      return "No such file or directory";
    // The Windows C runtime refuses to open a directory with EACCES, so the text expected for
    // EISDIR there is the one for a denied permission.
    case EISDIR:
    case EACCES:
      return "Permission denied";
    default:
      return strerror(error);
  }
}

// ---- expected texts ------------------------------------------------------------------------

std::string intro(const std::string& path = "track.cdi") {
  return "Merrow 0.3a\n\nProcessing file: '" + path + "'\n";
}

// The lines from the header offset to the session count, for a run that gets past the version
// check. Any version but V2 gives "v3". Cases that stop earlier spell out the first lines
// themselves, since those runs never print the version line.
std::string head(int64_t offset = 64, uint32_t version = V3, int sessions = 1) {
  return "Header offset: " + std::to_string(offset) + "\n\nAnalyzing image...\nThis is a v" +
         (version == V2 ? "2" : "3") + " image\nFound " + std::to_string(sessions) +
         " session(s)\n";
}

// The number is fixed at 1 because only the first session is walked, whatever count head() shows.
std::string session(int tracks) {
  return "\nSession 1 has " + std::to_string(tracks) + " track(s)\n";
}

std::string track(int number, const char* type, long size) {
  char line[96];
  // The size is padded on the right to six places and two more blanks follow: 850 gives "Track:  1
  // Type: Mode1  Size: 850     ". The comparison is exact, so these trailing blanks count.
  snprintf(line, sizeof line, "Track: %2d  Type: %s  Size: %-6ld  \n", number, type, size);
  return line;
}

std::string audio(int number, long size) {
  return track(number, "Audio", size);
}

// There is no line end, because the outcome follows on the same line: kSuccess, kRetry,
// kLastRefused or from_previous().
std::string trying(long n) {
  return "Trying to fix (stealing " + std::to_string(n) + " sectors)...";
}
// The leading "Failed" is the outcome of the attempt on the next track, so this text goes directly
// after trying() and needs an outcome of its own behind it.
std::string from_previous(long n) {
  return "Failed\nTrying from previous track (" + std::to_string(n) + " sectors)...";
}
const std::string kSuccess = "Success!\n";
const std::string kRetry = "Failed, will try again in next pass\n";
// The last text of a transcript: the run stops when the last track's only neighbour refuses, so
// there is no later pass and no line end.
const std::string kLastRefused =
    "Failed\nSorry, could not steal from previous track (too short or different type)";
std::string data_notice(int number) {
  return "\nTrack " + std::to_string(number) +
         " is too short, but can't be fixed (data tracks are not supported)\n";
}

// A box as the native build writes it to standard error: the title on its own line, the text, and
// one more line end. Line ends within the text are kept besides that one.
std::string success_box(const std::string& text) {
  return "Success\n" + text + "\n";
}
std::string error_box(const std::string& text) {
  return "Error\n" + text + "\n";
}
const std::string kFixed = success_box("\nImage is now fixed!");
const std::string kNothingToDo = success_box("\nImage seems right... Nothing to do!\n");
const std::string kNotFixed = error_box("Image could not be fixed");
const std::string kNoHeader = error_box("Bad format: Could not find header");
const std::string kNoTrackStart = error_box("Unsupported format: Could not find the track start");
const std::string kOpenFailedBox =
    error_box("File not found\n\nYou may have typed a wrong name or path to source CDI image");

// ---- images --------------------------------------------------------------------------------

TrackShape audio_track(int32_t length, int name_length = 8) {
  // Only the length and the name length are set; the other fields keep the defaults of TrackShape,
  // and the callers count on those defaults describing an audio track.
  TrackShape t;
  t.length = length;
  t.name_length = name_length;
  return t;
}

TrackShape data_track(int32_t length, uint8_t mode = Mode1) {
  TrackShape t = audio_track(length);
  t.mode = mode;
  return t;
}

// The header offset, session count and trailing bytes keep their defaults; with_sessions() and
// with_count() change them where a case needs it.
ImageShape image(std::vector<TrackShape> tracks, uint32_t version = V3) {
  ImageShape shape;
  shape.version = version;
  shape.tracks = std::move(tracks);
  return shape;
}

// A transfer as the expected image shows it: n sectors from donor to recipient (tracks counted
// from 0). From the next track, the donor's start moves n later; from the previous one, the
// recipient's start moves n earlier.
struct Move {
  size_t donor;
  size_t recipient;
  int32_t n;
};

// Works out the absolute length, start and total of each track the moves touch, by applying the
// moves in order to the values of the freshly built image. Tracks no move names are left out. For
// lengths 100, 250 and 900 with moves of 254 and then 202, the middle track ends at 250 + 254 -
// 202 = 302.
std::vector<TrackAfter> after_moves(const ImageShape& shape, const std::vector<Move>& moves) {
  const BuiltImage built = build_image(shape);
  std::vector<TrackAfter> tracks;
  auto entry = [&](size_t i) -> TrackAfter& {
    for (TrackAfter& t : tracks)
      if (t.track == i) return t;
    // The original values are read only when a track is first touched. Later moves find the entry
    // above and add to it, so a track that first receives and then gives has both changes.
    tracks.push_back({i, get_i32(built.bytes, field_at(built, i, desc::kTrackLength)),
                      get_i32(built.bytes, field_at(built, i, desc::kTrackStart)),
                      get_i32(built.bytes, field_at(built, i, desc::kTotalLength))});
    return tracks.back();
  };
  for (const Move& m : moves) {
    TrackAfter& donor = entry(m.donor);
    // The donor's changes must be finished before entry() is called for the recipient: that call
    // may grow the vector and leave this reference dangling.
    donor.length -= m.n;
    donor.total -= m.n;
    // A donor behind the recipient gives its first sectors, so it starts later, while the
    // recipient grows at its end and keeps its start. A donor in front gives its last sectors, so
    // there it is the recipient's start that moves, below.
    if (m.donor > m.recipient) donor.start += m.n;
    TrackAfter& recipient = entry(m.recipient);
    recipient.length += m.n;
    recipient.total += m.n;
    if (m.donor < m.recipient) recipient.start -= m.n;
  }
  return tracks;
}

// ---- the table -----------------------------------------------------------------------------

struct Case {
  // Also becomes the name of the test and part of its directory, so it must be unique and made of
  // letters, digits and underscores.
  std::string name;
  ImageShape shape;
  // When empty, the file must come out exactly as it was written, damage included.
  std::vector<Move> moves;  // the transfers the run leaves in the image
  // May hold {dir}, {err:ENOENT} and {err:EISDIR}, which the runner replaces: the directory is
  // made by the test, and the error texts depend on the build.
  std::string out;          // the whole transcript
  // Compared only on the native build, where boxes are text; on Windows the case rests on the
  // transcript and the bytes.
  std::string box;          // the box: its title line, then its text
  std::vector<std::string> args = {"track.cdi"};
  std::function<void(std::vector<uint8_t>&)> damage;  // raw changes after building
  std::string input;                                  // standard input (the prompt's answers)
  std::string prompt;        // what the prompt wrote to standard error before the box
  bool native_only = false;  // needs the terminal prompt or a POSIX-only error
  std::string image_name = "track.cdi";
};

void set_byte(std::vector<uint8_t>& bytes, int64_t at, uint8_t v) {
  // at() checks the range, so a wrong position throws and fails the test instead of writing
  // outside the buffer.
  bytes.at(static_cast<size_t>(at)) = v;
}

// A field's position in the image that the shape builds.
int64_t field(const ImageShape& shape, size_t track_index, int64_t offset) {
  // The position holds only for an image built from an equal shape, since names and version decide
  // where the later descriptors lie.
  return field_at(build_image(shape), track_index, offset);
}

// The middle track is 302 - 150 = 152 sectors short. The track behind it can give them and keep
// 900 - 152 = 748, well above the 302 a donor must keep.
const ImageShape kTypical = image({data_track(850), audio_track(150), audio_track(900)});

// Longer or shorter names move the descriptors behind them, so a reader that assumed a fixed
// descriptor size would miss the second track.
ImageShape with_names(ImageShape shape, int name_length) {
  for (TrackShape& t : shape.tracks) t.name_length = name_length;
  return shape;
}

ImageShape with_sessions(ImageShape shape, uint8_t sessions) {
  shape.session_count = sessions;
  return shape;
}

// Makes the stored count independent of the descriptors actually built. With after = 0 nothing
// lies between the last descriptor and the trailer, so a read past that descriptor meets the
// trailer at once.
ImageShape with_count(ImageShape shape, int count, int64_t after = 40) {
  shape.track_count = count;
  shape.after_tracks = after;
  return shape;
}

// The transcript for kTypical. The last track is listed with 748, not 900, because it is reached
// after it has given its 152 sectors.
std::string typical_out(uint32_t version = V3, int sessions = 1,
                        const std::string& path = "track.cdi") {
  return intro(path) + head(64, version, sessions) + session(3) + track(1, "Mode1", 850) +
         audio(2, 150) + trying(152) + kSuccess + audio(3, 748);
}

// Builds the table from the text helpers above. In the expected transcripts a pass goes through
// the tracks in order, a refused request is carried into the next one, and there are at most as
// many passes as tracks. The first pass lists the tracks it reaches; later passes list again only
// the audio tracks that are still short.
std::vector<Case> cases() {
  std::vector<Case> c;
  const std::vector<Move> typical_moves = {{2, 1, 152}};

  // The run of the overview, in both versions and with the extreme name lengths.
  c.push_back({"typical_v3", kTypical, typical_moves, typical_out(), kFixed});
  c.push_back({"typical_v2", image(kTypical.tracks, V2), typical_moves, typical_out(V2), kFixed});
  c.push_back({"names_0", with_names(kTypical, 0), typical_moves, typical_out(), kFixed});
  c.push_back({"names_255", with_names(kTypical, 255), typical_moves, typical_out(), kFixed});
  c.push_back({"v2_names_255", with_names(image(kTypical.tracks, V2), 255), typical_moves,
               typical_out(V2), kFixed});
  {
    Case k{"second_argument_ignored", kTypical, typical_moves, typical_out(), kFixed};
    k.args = {"track.cdi", "other.cdi"};
    c.push_back(k);
  }
  {
    // The two blanks in a row matter: a command line that was split and joined again would come
    // out with one.
    Case k{"path_with_blanks_is_one_argument", kTypical, typical_moves,
           typical_out(V3, 1, "my  track.cdi"), kFixed};
    k.args = {"my  track.cdi"};
    k.image_name = "my  track.cdi";
    c.push_back(k);
  }
  // The count is printed as 3, yet only session 1 is listed and repaired.
  c.push_back({"three_sessions_only_first_walked", with_sessions(kTypical, 3), typical_moves,
               typical_out(V3, 3), kFixed});

  // Each outcome of the repair policy.
  c.push_back({"single_audio_track",
               image({audio_track(100)}),
               {},
               intro() + head() + session(1) + audio(1, 100),
               error_box("Sorry... Single audio track images cannot be fixed")});
  // The last track has no next one, so the previous track is asked first, with no "Failed" before
  // it. It keeps 900 - 202 = 698.
  c.push_back(
      {"last_track_previous_gives",
       image({audio_track(900), audio_track(100)}),
       {{0, 1, 202}},
       intro() + head() + session(2) + audio(1, 900) + audio(2, 100) + trying(202) + kSuccess,
       kFixed});
  // The previous track would keep only 400 - 202 = 198, below 302.
  c.push_back(
      {"last_track_previous_refuses_400_100",
       image({audio_track(400), audio_track(100)}),
       {},
       intro() + head() + session(2) + audio(1, 400) + audio(2, 100) + trying(202) + kLastRefused,
       kNotFixed});
  // The length would do, as 5000 - 202 is ample; it is the donor's type that refuses.
  c.push_back({"last_track_previous_is_data",
               image({data_track(5000), audio_track(100)}),
               {},
               intro() + head() + session(2) + track(1, "Mode1", 5000) + audio(2, 100) +
                   trying(202) + kLastRefused,
               kNotFixed});
  // Track 1 needs 202, but track 2 would keep 48. The 202 is carried, so track 2 asks for 52 + 202
  // = 254 and track 3 keeps 646. In the second pass track 2 has 504, gives 202 and keeps exactly
  // 302.
  c.push_back({"worked_100_250_900",
               image({audio_track(100), audio_track(250), audio_track(900)}),
               {{2, 1, 254}, {1, 0, 202}},
               intro() + head() + session(3) + audio(1, 100) + trying(202) + kRetry +
                   audio(2, 250) + trying(254) + kSuccess + audio(3, 646) + audio(1, 100) +
                   trying(202) + kSuccess,
               kFixed});
  // Track 2 needs 102, and track 3 would keep 148. The previous track is then asked for 154, which
  // is 102 plus the 52 that track 3 lacks. Track 2 grows to 354, and as the last track's donor it
  // gives 52 and keeps 302.
  c.push_back({"worked_900_200_250_fallback",
               image({audio_track(900), audio_track(200), audio_track(250)}),
               {{0, 1, 154}, {1, 2, 52}},
               intro() + head() + session(3) + audio(1, 900) + audio(2, 200) + trying(102) +
                   from_previous(154) + kSuccess + audio(3, 250) + trying(52) + kSuccess,
               kFixed});
  // The 52 that track 3 lacks is still added to the request, although a data track never takes it,
  // so track 2 ends at 354. The notice comes once in each of the three passes, and the verdict
  // counts the audio repair only.
  c.push_back({"worked_900_200_250_last_is_data",
               image({audio_track(900), audio_track(200), data_track(250)}),
               {{0, 1, 154}},
               intro() + head() + session(3) + audio(1, 900) + audio(2, 200) + trying(102) +
                   from_previous(154) + kSuccess + track(3, "Mode1", 250) + data_notice(3) +
                   data_notice(3) + data_notice(3),
               kFixed});
  // Track 2 is long enough for itself but would keep 118 if it gave 202. Each failure adds another
  // 202, so three passes ask for 202, 404 and 606. Track 3 has plenty but is no neighbour of track
  // 1 and is never asked.
  c.push_back({"worked_100_320_900_carry_grows",
               image({audio_track(100), audio_track(320), audio_track(900)}),
               {},
               intro() + head() + session(3) + audio(1, 100) + trying(202) + kRetry +
                   audio(2, 320) + audio(3, 900) + audio(1, 100) + trying(404) + kRetry +
                   audio(1, 100) + trying(606) + kRetry,
               kNotFixed});
  // The next track would keep 350 - 202 = 148, and the previous one is data. With four tracks
  // there are four passes, and both requests in a pass name the same number because track 3 is not
  // short itself.
  c.push_back({"both_neighbours_refuse",
               image({data_track(1000), audio_track(100), audio_track(350), audio_track(900)}),
               {},
               intro() + head() + session(4) + track(1, "Mode1", 1000) + audio(2, 100) +
                   trying(202) + from_previous(202) + kRetry + audio(3, 350) + audio(4, 900) +
                   audio(2, 100) + trying(404) + from_previous(404) + kRetry + audio(2, 100) +
                   trying(606) + from_previous(606) + kRetry + audio(2, 100) + trying(808) +
                   from_previous(808) + kRetry,
               kNotFixed});
  // Track 1 has no previous track, so its refusal is followed by the retry text at once. Two
  // tracks make two passes, with 202 and then 404.
  c.push_back({"first_of_two_never_falls_back",
               image({audio_track(100), audio_track(400)}),
               {},
               intro() + head() + session(2) + audio(1, 100) + trying(202) + kRetry +
                   audio(2, 400) + audio(1, 100) + trying(404) + kRetry,
               kNotFixed});
  // The lower limit for a donor: 504 - 202 = 302 is still allowed. The next case has one sector
  // less and is refused.
  c.push_back(
      {"donor_keeps_exactly_302",
       image({audio_track(100), audio_track(504)}),
       {{1, 0, 202}},
       intro() + head() + session(2) + audio(1, 100) + trying(202) + kSuccess + audio(2, 302),
       kFixed});
  c.push_back({"donor_would_keep_301",
               image({audio_track(100), audio_track(503)}),
               {},
               intro() + head() + session(2) + audio(1, 100) + trying(202) + kRetry +
                   audio(2, 503) + audio(1, 100) + trying(404) + kRetry,
               kNotFixed});

  // The scan's checks and listing.
  c.push_back({"clean_image_nothing_to_do",
               image({audio_track(302), audio_track(1000)}),
               {},
               intro() + head() + session(2) + audio(1, 302) + audio(2, 1000),
               kNothingToDo});
  // One sector under the limit of 302 already counts as short: 302 - 301 = 1 is asked for, and the
  // donor goes from 1000 to 999.
  c.push_back({"track_of_301_is_short",
               image({audio_track(301), audio_track(1000)}),
               {{1, 0, 1}},
               intro() + head() + session(2) + audio(1, 301) + trying(1) + kSuccess + audio(2, 999),
               kFixed});
  // A short data track does not count against the image: the verdict is that nothing is to be
  // done. The track line comes once, the notice in each of three passes.
  c.push_back({"short_data_track_notice_every_pass",
               image({data_track(100, Mode2), audio_track(1000), audio_track(1000)}),
               {},
               intro() + head() + session(3) + track(1, "Mode2", 100) + data_notice(1) +
                   audio(2, 1000) + audio(3, 1000) + data_notice(1) + data_notice(1),
               kNothingToDo});
  {
    ImageShape shape = kTypical;
    shape.header_offset = 0;
    c.push_back({"header_offset_zero", shape, {}, intro(), kNoHeader});
  }
  {
    ImageShape shape = kTypical;
    shape.session_count = 0;
    // The version is wrong as well, so the box tells which check comes first: the missing header,
    // not the unsupported version.
    shape.version = 0x80000006;
    c.push_back({"session_count_zero_before_version",
                 shape,
                 {},
                 intro() + "Header offset: 64\n\nAnalyzing image...\n",
                 kNoHeader});
  }
  {
    ImageShape shape = kTypical;
    shape.version = 0x80000006;
    c.push_back({"unknown_version",
                 shape,
                 {},
                 intro() + "Header offset: 64\n\nAnalyzing image...\n",
                 error_box("Unsupported image version\n")});
  }
  // 200 does not fit a signed byte, so a count read as signed would print as -56 or be refused.
  c.push_back({"session_count_200",
               with_sessions(image({audio_track(1000), audio_track(1000)}), 200),
               {},
               intro() + head(64, V3, 200) + session(2) + audio(1, 1000) + audio(2, 1000),
               kNothingToDo});
  c.push_back({"track_count_0",
               with_count(image({}), 0),
               {},
               intro() + head() + session(0),
               error_box("Too few tracks!")});
  // 100 is the first count over the limit of 99; 128 and 255 would be negative as signed bytes and
  // could slip under it. The image holds three descriptors only, so the refusal must come before
  // any track is listed.
  for (int count : {100, 128, 255}) {
    c.push_back({"track_count_" + std::to_string(count),
                 with_count(kTypical, count),
                 {},
                 intro() + head() + session(count),
                 error_box("Too many tracks!")});
  }
  {
    ImageShape shape;
    std::string out = intro() + head() + session(99);
    for (int i = 1; i <= 99; ++i) {
      // The names alternate between 255 and 0 characters, and each track has its own length, so a
      // descriptor read at the wrong place or twice shows in the listing.
      shape.tracks.push_back(audio_track(1000 + i, i % 2 ? 255 : 0));
      out += audio(i, 1000 + i);
    }
    c.push_back({"track_count_99_accepted", shape, {}, out, kNothingToDo});
  }
  // A wrong marker, element count or mode in the second, the middle or the last of five
  // descriptors: the tracks in front of it are listed, then the check's box.
  struct Damage {
    const char* field;
    std::function<void(TrackShape&)> apply;
    std::string box;
  };
  const Damage damages[] = {
      {"marker", [](TrackShape& t) { t.marker = 0xFFFE; }, kNoTrackStart},
      {"elements", [](TrackShape& t) { t.elements = 3; },
       error_box("Unsupported format: Track elements is other than 2 (pregap/track)")},
      {"mode_3", [](TrackShape& t) { t.mode = 3; },
       error_box("Unsupported format: Track type not recognized")},
      {"mode_255", [](TrackShape& t) { t.mode = 255; },
       error_box("Unsupported format: Track type not recognized")},
  };
  for (const Damage& d : damages) {
    // Counted from 1, as the transcript counts. The first descriptor is not among them, so at
    // least one track is listed before the box.
    for (int bad : {2, 3, 5}) {
      ImageShape shape = image(std::vector<TrackShape>(5, audio_track(1000)));
      d.apply(shape.tracks[static_cast<size_t>(bad - 1)]);
      std::string out = intro() + head() + session(5);
      for (int i = 1; i < bad; ++i) out += audio(i, 1000);
      c.push_back(
          {std::string(d.field) + "_wrong_in_track_" + std::to_string(bad), shape, {}, out, d.box});
    }
  }
  {
    // A format error met after a transfer: the transfer stays, nothing behind it is written.
    ImageShape shape = image({audio_track(100), audio_track(1000), audio_track(1000)});
    // Track 2 is a sound donor and gives 202 before track 3 is reached, so the move is in the file
    // by the time the mode is refused.
    shape.tracks[2].mode = 7;
    c.push_back(
        {"mode_wrong_in_last_after_a_transfer",
         shape,
         {{1, 0, 202}},
         intro() + head() + session(3) + audio(1, 100) + trying(202) + kSuccess + audio(2, 798),
         error_box("Unsupported format: Track type not recognized")});
  }

  // The image cannot be opened.
  {
    // track.cdi is written here as in the other cases and must stay as it was; only the argument
    // names a file that is not there.
    Case k{"missing_file",
           kTypical,
           {},
           intro("missing.cdi") + "\nmissing.cdi: {err:ENOENT}\n",
           kOpenFailedBox};
    k.args = {"missing.cdi"};
    c.push_back(k);
  }
  {
    // The runner makes this directory for each case.
    Case k{"path_is_a_directory",
           kTypical,
           {},
           intro("folder") + "\nfolder: {err:EISDIR}\n",
           kOpenFailedBox};
    k.args = {"folder"};
    c.push_back(k);
  }
  {
    Case k{"empty_argument", kTypical, {}, intro("") + "\n: {err:ENOENT}\n", kOpenFailedBox};
    k.args = {""};
    c.push_back(k);
  }

  // The image chosen at the prompt, or none.
  const std::string prompt =
      "Select CDI image to open...\n  DiscJuggler image (*.cdi)\n  All files (*.*)\nFile name: ";
  {
    Case k{"prompt_cancelled_at_end_of_input",
           kTypical,
           {},
           "Merrow 0.3a\n\nExit requested by user",
           ""};
    // No argument at all brings up the prompt, unlike the empty argument above, which is taken as
    // a file name. The input is empty too, so the prompt meets the end of input.
    k.args = {};
    k.prompt = prompt;
    c.push_back(k);
  }
  // Answers typed at the prompt, the transcript and what the prompt wrote before the box.
  auto prompt_case = [&](const char* name, const char* input, const std::string& out,
                         const std::string& notes, const std::string& box, bool fixed) {
    Case k{name, kTypical, fixed ? typical_moves : std::vector<Move>{}, out, box};
    k.args = {};
    k.input = input;
    k.prompt = prompt + notes;
    k.native_only = true;
    c.push_back(k);
  };
  // A file chosen at the prompt is printed with its full path, not as it was typed, hence the
  // {dir}.
  const std::string chosen = typical_out(V3, 1, "{dir}/track.cdi");
  prompt_case("prompt_empty_line_cancels", "\n", "Merrow 0.3a\n\nExit requested by user", "", "",
              false);
  prompt_case("prompt_default_extension", "track\n", chosen, "", kFixed, true);
  // The first answer is refused and asked again without the opening text; the second is taken
  // without its quotes and the blank behind them.
  prompt_case("prompt_refuses_missing_then_takes_quoted", "nope.cdi\n'track.cdi' \n", chosen,
              "nope.cdi\nFile not found.\nCheck the file name and try again.\nFile name: ", kFixed,
              true);

  // Mend: 64-bit positions and an unsigned header offset (a large image is its own test).
  {
    ImageShape shape = kTypical;
    shape.header_offset = 0xFFFFFF00;  // negative as a signed number, far past the end
    c.push_back({"header_offset_negative_as_signed", shape, {}, intro(), kNoHeader});
  }
  // Mend: a file too short for its trailer, or a header with no room before the trailer.
  {
    Case k{"empty_file", kTypical, {}, intro(), kNoHeader};
    k.damage = [](std::vector<uint8_t>& b) { b.clear(); };
    c.push_back(k);
  }
  {
    Case k{"seven_byte_file", kTypical, {}, intro(), kNoHeader};
    // One byte less than the trailer, which is eight bytes: the version at size - 8 and the header
    // offset at size - 4.
    k.damage = [](std::vector<uint8_t>& b) { b.resize(7); };
    c.push_back(k);
  }
  {
    ImageShape shape = kTypical;
    // 1 << 20 is 1048576, positive even as a signed number, so here only the comparison with the
    // file's size can refuse it.
    shape.header_offset = 1 << 20;
    c.push_back({"header_offset_past_end", shape, {}, intro(), kNoHeader});
  }
  {
    Case k{"header_offset_inside_trailer", kTypical, {}, intro(), kNoHeader};
    k.damage = [](std::vector<uint8_t>& b) {
      // The offset is set to size - 6, which is within the file but inside the last eight bytes,
      // where no header can start.
      set_i32(b, static_cast<int64_t>(b.size()) - 4, static_cast<int32_t>(b.size() - 6));
    };
    c.push_back(k);
  }
  {
    // 15 bytes between the header offset and the trailer: one short of the first descriptor.
    Case k{"header_offset_leaves_15_bytes", kTypical, {}, intro(), kNoHeader};
    k.damage = [](std::vector<uint8_t>& b) {
      set_i32(b, static_cast<int64_t>(b.size()) - 4, static_cast<int32_t>(b.size() - 8 - 15));
    };
    c.push_back(k);
  }
  // Mend: a descriptor that runs into the trailer.
  {
    ImageShape shape = with_count(image({audio_track(1000), audio_track(1000)}), 2, 0);
    Case k{"name_length_runs_into_trailer",
           shape,
           {},
           intro() + head() + session(2) + audio(1, 1000),
           kNoTrackStart};
    // The shape is captured by value because the function runs in the test, long after this
    // block's variable is gone. The name was 8 characters and now claims 20, with no spare bytes
    // behind the descriptor.
    k.damage = [shape](std::vector<uint8_t>& b) {
      set_byte(b, field(shape, 1, desc::kNameLength), 20);  // 12 bytes more than there are
    };
    c.push_back(k);
  }
  {
    ImageShape shape = with_count(image({audio_track(1000), audio_track(1000)}, V2), 2, 0);
    Case k{"v2_descriptors_in_an_image_that_says_v3",
           shape,
           {},
           intro() + head() + session(2) + audio(1, 1000),
           kNoTrackStart};
    // Only the version in the trailer changes; the descriptors keep their V2 form. The first track
    // is still listed, and the mismatch shows when the second descriptor is not where a V3 one
    // would be.
    k.damage = [](std::vector<uint8_t>& b) {
      set_i32(b, static_cast<int64_t>(b.size()) - 8, static_cast<int32_t>(V3));
    };
    c.push_back(k);
  }
  // Mend: fewer descriptors than the track count says; nothing is written where one is missing.
  c.push_back({"count_above_descriptors_next_missing",
               with_count(image({audio_track(1000), audio_track(100)}), 3),
               {},
               intro() + head() + session(3) + audio(1, 1000) + audio(2, 100),
               kNoTrackStart});
  // Track 2 is short, yet no attempt is printed: the descriptor of the track behind it is looked
  // for first, and here that place is already the trailer.
  c.push_back({"count_above_descriptors_next_in_trailer",
               with_count(image({audio_track(1000), audio_track(100)}), 3, 0),
               {},
               intro() + head() + session(3) + audio(1, 1000) + audio(2, 100),
               kNoTrackStart});
  // The missing descriptor is met only after track 1 has been served. That move stays in the file,
  // 900 - 202 = 698, and the run still ends with the error.
  c.push_back({"count_above_descriptors_after_a_transfer",
               with_count(image({audio_track(100), audio_track(900), audio_track(1000)}), 4),
               {{1, 0, 202}},
               intro() + head() + session(4) + audio(1, 100) + trying(202) + kSuccess +
                   audio(2, 698) + audio(3, 1000),
               kNoTrackStart});
  // Mend: no 16-bit arithmetic. A length far below zero is repaired with its true shortfall.
  c.push_back({"negative_length_repaired_without_wrap",
               image({audio_track(-40000), audio_track(100000)}),
               {{1, 0, 40302}},
               intro() + head() + session(2) + audio(1, -40000) + trying(40302) + kSuccess +
                   audio(2, 59698),
               kFixed});
  // The last track asks for 302 + 5 = 307, and the previous one would keep only 193, so nothing
  // moves.
  c.push_back(
      {"negative_length_refused_not_shortened",
       image({audio_track(500), audio_track(-5)}),
       {},
       intro() + head() + session(2) + audio(1, 500) + audio(2, -5) + trying(307) + kLastRefused,
       kNotFixed});
  {
    // 49 short tracks that no neighbour can serve: the carry passes 32767 in the third pass.
    // Wrapped at 16 bits it turns negative, a "transfer" then shortens a short track and the
    // verdict says fixed; here every count printed is the true one and nothing is written.
    ImageShape shape;
    std::string out = intro() + head() + session(50);
    for (int i = 0; i < 49; ++i) shape.tracks.push_back(audio_track(0, i % 3 ? 0 : 255));
    // A data track at the end leaves track 49 without a donor too, although 1000 sectors would be
    // enough to begin with.
    shape.tracks.push_back(data_track(1000));
    int64_t carry = 0;
    for (int pass = 0; pass < 50; ++pass) {
      for (int t = 1; t <= 49; ++t) {
        out += audio(t, 0);
        // The carry grows by 302 with each refusal and is never reset, as nothing succeeds. The
        // requests run 302, 604, 906 and so on, up to 2450 x 302 = 739900 in the last of the 50
        // passes.
        const long ask = static_cast<long>(302 + carry);
        // Track 1 has no previous track to fall back on, so its line goes straight to the retry
        // text.
        out += trying(ask) + (t == 1 ? "" : from_previous(ask)) + kRetry;
        carry += 302;
      }
      // The data track is long enough, so it appears in the listing of the first pass and then no
      // more.
      if (pass == 0) out += track(50, "Mode1", 1000);
    }
    c.push_back({"carry_beyond_16_bits", shape, {}, out, kNotFixed});
  }
  return c;
}

// ---- the runner ----------------------------------------------------------------------------

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string without_cr(const std::string& text) {
  return replace_all(text, "\r\n", "\n");
}

std::string make_case_dir(const std::string& name) {
  std::string dir =
      (env("TMPDIR").empty() ? "/tmp" : env("TMPDIR")) + "/merrow-e2e-" + name + "-XXXXXX";
  // mkdtemp writes the final name over the X's in place. On failure the result is empty, which the
  // table's test checks before it builds anything.
  if (mkdtemp(dir.data()) == nullptr) return "";
  char real[4096];
  // Resolves symbolic links, for instance in TMPDIR, so that {dir} matches the full path the
  // program prints. If that fails, the unresolved name is used.
  return realpath(dir.c_str(), real) != nullptr ? real : dir;
}

// GoogleTest finds this by its name and the type of its argument, and prints a failed case by its
// name instead of by its raw contents.
void PrintTo(const Case& k, std::ostream* os) {
  *os << k.name;
}

class Table : public testing::TestWithParam<Case> {};

TEST_P(Table, TranscriptBoxAndBytes) {
  const Case& k = GetParam();
  if (k.native_only && windows_build()) GTEST_SKIP() << "needs the terminal prompt";
  const std::string dir = make_case_dir(k.name);
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);

  const BuiltImage built = build_image(k.shape);
  // The bytes as the program finds them, damage included; the expected result is built from these.
  std::vector<uint8_t> before = built.bytes;
  if (k.damage) k.damage(before);
  const std::string image = dir + "/" + k.image_name;
  write_file(image, before);

  const RunResult run = run_program(command_line(k.args), k.input, dir);
  ASSERT_FALSE(run.timed_out);
  // 0 is expected of each case, including those that end with an error box, so the verdict has to
  // be read from the transcript and the box.
  EXPECT_EQ(run.exit_status, 0);

  std::string expected = replace_all(k.out, "{dir}", dir);
  expected = replace_all(expected, "{err:ENOENT}", error_text(ENOENT));
  expected = replace_all(expected, "{err:EISDIR}", error_text(EISDIR));
  EXPECT_EQ(windows_build() ? without_cr(run.out) : run.out, expected);
  if (!windows_build()) {
    // One string holds both, so this also checks that the prompt's text comes before the box.
    EXPECT_EQ(run.err, k.prompt + k.box);
  }

  std::vector<uint8_t> after = before;
  if (!k.moves.empty()) {
    BuiltImage expected_image = built;
    // The field positions come from the undamaged build, so they fit only if the damage moves no
    // descriptor. No case in the table has both moves and damage.
    expected_image.bytes = before;
    after = with_tracks(expected_image, after_moves(k.shape, k.moves));
  }
  // Compared as a plain condition so that a failure does not print the whole image.
  EXPECT_TRUE(read_file(image) == after) << "the image's bytes differ from the expected ones";
  // A failed case keeps its directory, so that the image can be looked at.
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, Table, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

// A first argument of more than 259 characters is used whole.
TEST(LongPath, ArgumentLongerThan259IsUsedWhole) {
  const std::string dir = make_case_dir("long");
  std::string relative;
  for (int i = 0; i < 6; ++i) {
    // Six directories of 50 letters and a slash make 306 characters, and the file name brings the
    // path to 315. Each part stays far below the usual limit of 255 for a single name.
    relative += std::string(50, static_cast<char>('a' + i)) + "/";
    // Made level by level, since mkdir does not create missing parents.
    ASSERT_EQ(mkdir((dir + "/" + relative).c_str(), 0755), 0);
  }
  relative += "track.cdi";
  ASSERT_GT(relative.size(), 259u);
  const BuiltImage built = build_image(kTypical);
  write_file(dir + "/" + relative, built.bytes);

  const RunResult run = run_program(command_line({relative}), "", dir);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  const std::string out = windows_build() ? without_cr(run.out) : run.out;
  if (windows_build() && out.find("File not found") == std::string::npos &&
      out.find("Header offset") == std::string::npos) {
    // The system may refuse such a path; then the open fails and says why.
    EXPECT_NE(out.find("\n" + relative + ": "), std::string::npos) << out;
    return;
  }
  EXPECT_EQ(out, typical_out(V3, 1, relative));
  EXPECT_TRUE(read_file(dir + "/" + relative) ==
              with_tracks(built, after_moves(kTypical, {{2, 1, 152}})));
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

// An image of more than 2 GiB whose header offset reads negative as a signed 32-bit number.
TEST(LargeImage, HeaderBeyondTwoGiB) {
  const std::string dir = make_case_dir("large");
  // Never leave a 2.5 GiB file behind, even when an assertion ends the test early.
  struct RemoveDir {
    std::string dir;
    ~RemoveDir() { std::filesystem::remove_all(dir); }
  } remove_dir{dir};
  ImageShape shape = kTypical;
  // 0xA0000000 is 2684354560, above the 2147483647 that a signed 32-bit number can hold.
  shape.data_size = 0xA0000000;  // 2.5 GiB of (absent) sector data
  // Only the end of the image is kept in memory: bytes holds what follows position base in the
  // file, and write_sparse leaves the rest as a hole.
  const BuiltImage tail = build_image_tail(shape);
  const std::string image = dir + "/track.cdi";
  write_sparse(image, tail);

  const RunResult run = run_program(command_line({"track.cdi"}), "", dir);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(windows_build() ? without_cr(run.out) : run.out,
            intro() + head(0xA0000000) + session(3) + track(1, "Mode1", 850) + audio(2, 150) +
                trying(152) + kSuccess + audio(3, 748));
  if (!windows_build()) {
    EXPECT_EQ(run.err, kFixed);
  }

  FILE* f = fopen(image.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> now(tail.bytes.size());
  // Reads back just the part from base on, with an off_t offset because the position is past 2
  // GiB.
  ASSERT_EQ(fseeko(f, static_cast<off_t>(tail.base), SEEK_SET), 0);
  ASSERT_EQ(fread(now.data(), 1, now.size(), f), now.size());
  fseeko(f, 0, SEEK_END);
  // The bytes read above would look right even if the file had grown, so its size is checked
  // separately.
  EXPECT_EQ(ftello(f), static_cast<off_t>(tail.base + static_cast<int64_t>(tail.bytes.size())));
  fclose(f);
  EXPECT_TRUE(now == with_tracks(tail, after_moves(kTypical, {{2, 1, 152}})));
}

}  // namespace
