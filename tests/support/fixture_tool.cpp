// Writes the images that live outside the tests: the sample the README's demo runs on, the
// fuzzer's seed corpus and the benchmark's images.
//
//   fixture_tool sample FILE       the sample: a real version 3.5 audio+data disc, two audio
//                                  tracks (one short) and a boot track with a file system
//   fixture_tool sample-v3 FILE    the same tracks as a V3 image
//   fixture_tool corpus DIR        V2, V3 and V3.5 images of 1 to 99 tracks, damaged ones, and
//                                  real writers' layouts with every block form
//   fixture_tool bench DIR         a.cdi, b.cdi, c.cdi, a_sparse.cdi (3.5 GiB), d.cdi (a real
//                                  V3 image with every block), e.cdi (d as version 3.5) and
//                                  f.cdi (a plan across all 99 tracks), the large ones sparse
//   fixture_tool audio FILE N...   a V3 image of audio tracks of these lengths
//   fixture_tool disc FILE N...    a V3.5 audio+data disc: audio tracks of these lengths, then
//                                  a boot track with a file system (genisoimage)
//   fixture_tool real FILE N...    the same as a real writer's image with every block
//   fixture_tool big-disc FILE RM A... B
//                                  an audio+data disc for the export's benchmark: audio tracks
//                                  of lengths A, a boot track of length B in read mode RM (0:
//                                  2048, 1: 2336, 2: 2352); the audio is a hole
//   fixture_tool big-disc-v3 FILE RM A... B   the same as a V3 image
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disc_image.h"
#include "fixture.h"

namespace {

// 99 audio tracks with 255-byte names; with_short makes every even track short and every odd
// one a data track, so that each short track is refused in every pass.
ImageShape bench_image(bool with_short) {
  ImageShape shape;
  for (int i = 1; i <= 99; ++i) {
    TrackShape t;
    t.name_length = 255;
    t.length = 1000;
    if (with_short) {
      if (i % 2 == 0)
        t.length = 100;
      else
        t.mode = Mode1;
    }
    shape.tracks.push_back(t);
  }
  return shape;
}

// The bytes of a file that holds img at its base, zeros in front.
std::vector<uint8_t> whole_file(const BuiltImage& img) {
  std::vector<uint8_t> bytes(static_cast<size_t>(img.base), 0);
  bytes.insert(bytes.end(), img.bytes.begin(), img.bytes.end());
  return bytes;
}

void corpus(const std::string& dir) {
  int n = 0;
  auto put = [&](const std::vector<uint8_t>& bytes) {
    write_file(dir + "/seed-" + std::to_string(n++) + ".cdi", bytes);
  };
  const int32_t lengths[] = {100, 250, 900, 301, 302, 0, -7, 650, 200, 320};
  for (uint32_t version : {V2, V3, V35}) {
    for (int count : {1, 2, 3, 4, 7, 12, 33, 99}) {
      ImageShape shape;
      shape.version = version;
      shape.data_size = 16;
      shape.after_tracks = 8;
      shape.seed = static_cast<uint32_t>(count);
      for (int i = 0; i < count; ++i) {
        TrackShape t;
        t.length = lengths[(i * 7 + count) % 10];
        t.name_length = (i * 37) % 3 == 0 ? 0 : (i * 53) % 256;
        if (i % 5 == 4) t.mode = static_cast<uint8_t>(1 + i % 2);
        shape.tracks.push_back(t);
      }
      put(build_image(shape).bytes);
      // The same image damaged: a count above the descriptors, a bad marker, a bad mode,
      // a cut-off end.
      ImageShape more = shape;
      more.track_count = count + 1;
      put(build_image(more).bytes);
      ImageShape bad = shape;
      bad.tracks[static_cast<size_t>(count / 2)].marker = 0x1234;
      put(build_image(bad).bytes);
      bad = shape;
      bad.tracks.back().mode = 9;
      put(build_image(bad).bytes);
      std::vector<uint8_t> cut = build_image(shape).bytes;
      cut.erase(cut.end() - 30, cut.end() - 8);
      put(cut);
    }
  }
  // Real writers' layouts, every block on some tracks, with a few bytes standing in for the
  // sector data so that the seeds stay small.
  for (uint32_t version : {V2, V3, V35}) {
    for (int count : {2, 3, 5, 12}) {
      ImageShape shape;
      shape.version = version;
      shape.data_size = 16;
      for (int i = 0; i < count; ++i) {
        TrackShape t;
        t.length = lengths[(i * 3 + count) % 10];
        t.name_length = (i * 29) % 40;
        t.flag_block = i % 2 == 0;
        t.capacity_block = i % 3 != 1;
        t.extra_block = i % 4 != 2;
        if (i % 3 == 0) t.cd_text = std::vector<std::string>(1 + i % 3, "Track title");
        if (i == count - 1) t.read_mode = 4;
        shape.tracks.push_back(t);
      }
      shape.later_sessions = {{TrackShape{}}};
      put(whole_file(build_real_image(shape)));
    }
  }
  // Version 3.5 as its writers lay it out, and with each block form on every track.
  ImageShape v35 = v35_image(audio_tracks({850, 150, 900, 100, 1000}));
  v35.data_size = 16;
  put(whole_file(build_real_image(v35)));
  for (const BlockVariant& v : block_variants()) {
    ImageShape shape = v35;
    for (TrackShape& t : shape.tracks) {
      t.capacity_block = t.extra_block = false;
      v.apply(t);
    }
    put(whole_file(build_real_image(shape)));
  }
  put({});
  put({0x05, 0x00, 0x00, 0x80});
  // The least a version 3.5 header can be: its first 16 bytes, found from the trailer.
  put({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0x06, 0, 0, 0x80, 24, 0, 0, 0});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: fixture_tool sample FILE | sample-v3 FILE | corpus DIR | bench DIR | "
            "audio FILE N... | real FILE N... | disc FILE N... | big-disc[-v3] FILE RM A... B\n");
    return 2;
  }
  const std::string what = argv[1], where = argv[2];
  std::vector<int32_t> lengths;
  for (int i = 3; i < argc; ++i) lengths.push_back(static_cast<int32_t>(atol(argv[i])));
  if (what == "audio") {
    write_file(where, build_image(audio_tracks(lengths)).bytes);
  } else if (what == "real") {
    write_sparse(where, build_real_image(with_every_block(audio_tracks(lengths))));
  } else if (what == "disc") {
    DiscRecipe recipe;
    recipe.audio = lengths;
    write_disc(where, build_disc(recipe));
  } else if ((what == "big-disc" || what == "big-disc-v3") && lengths.size() >= 3) {
    DiscRecipe recipe;
    if (what == "big-disc-v3") recipe.version = V3;
    recipe.boot_read_mode = lengths.front();
    recipe.audio.assign(lengths.begin() + 1, lengths.end() - 1);
    recipe.boot_length = lengths.back();
    write_disc(where, build_disc(recipe));
  } else if (what == "sample") {
    write_disc(where, build_disc(sample_disc()));
  } else if (what == "sample-v3") {
    write_disc(where, build_disc(sample_disc(V3)));
  } else if (what == "corpus") {
    corpus(where);
  } else if (what == "bench") {
    write_file(where + "/a.cdi", build_image(bench_image(false)).bytes);
    write_file(where + "/b.cdi", build_image(bench_image(true)).bytes);
    write_file(where + "/c.cdi", build_image(audio_tracks({1000, 1000})).bytes);
    ImageShape sparse = bench_image(false);
    sparse.data_size = 3758096384;  // 3.5 GiB of sector data, left as a hole
    write_sparse(where + "/a_sparse.cdi", build_image_tail(sparse));
    ImageShape d = with_every_block(bench_image(false));
    write_sparse(where + "/d.cdi", build_real_image(d));
    d.version = V35;
    write_sparse(where + "/e.cdi", build_real_image(d));
    // 99 audio tracks, the first long and every other short: sectors must cross every boundary.
    ImageShape f = bench_image(false);
    f.tracks[0].length = 1000000;
    for (size_t i = 1; i < f.tracks.size(); ++i) f.tracks[i].length = 100;
    write_file(where + "/f.cdi", build_image(f).bytes);
  } else {
    fprintf(stderr, "fixture_tool: unknown kind '%s'\n", what.c_str());
    return 2;
  }
  return 0;
}
