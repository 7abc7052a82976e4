// cdrdao's TOC files for the track files of a CUE plan: one per session, since cdrdao burns a
// disc of two sessions one session at a time (cdrdao write --multi, then cdrdao write). The
// audio tracks are read with SWAP, as their files hold the samples in the CDI's little-endian
// order and cdrdao reads raw audio as big-endian; each pregap is taken from where the plan put
// it, the end of the previous file or the start of the track's own.
#pragma once

#include <string>
#include <vector>

#include "export/cue_sheet.h"

struct TocSheet {
  std::string name;  // "NAME.toc", or "NAME (Session 1).toc" on a disc of two sessions
  int session = 0;
  std::string text;
};

std::vector<TocSheet> toc_sheets(const CuePlan& plan, const std::string& name);
