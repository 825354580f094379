// What the web page offers with a copy, as plain C++ over bytes: the patches
// from the image to the copy, the copy's .qd and the figures of both files;
// and a patch loaded where a list goes, applied to the image.
#ifndef WEB_PAGE_RELEASE_H_
#define WEB_PAGE_RELEASE_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "web/page_report.h"

namespace fds {

// What a copy is released with, made from the image and the copy the run
// wrote: the BPS and IPS patches that turn the image into the copy, the
// copy's .qd, each made by the core the native programs use, or the core's
// sentence on why it cannot be made; and the figures of each file that the
// browser does not compute itself (its CRC-32 whole and without its image
// header, as fdsinfo --hash finds the header). `json` is a "release".
struct page_release {
  std::string json;
  std::vector<std::uint8_t> bps;  // empty where it is refused
  std::vector<std::uint8_t> ips;
  std::vector<std::uint8_t> qd;
};
page_release page_release_of(std::span<const std::uint8_t> image,
                             std::span<const std::uint8_t> copy, const page_names& names = {});

// Whether a file chosen where a list is loaded is a patch to apply: its name
// asks for one (.bps, .ips or .ups), or its first bytes are a patch's.
bool page_takes_as_patch(const std::string& name, std::span<const std::uint8_t> front);

// A patch named `patch_name` applied to the image named `names.image`, with
// fdsinfo --apply's checks and sentences, its result named `made_name`:
// `json` is an "applied", or a "refused" with the core's sentence; `image`
// is what the patch makes, or empty.
struct page_applied {
  std::string json;
  std::vector<std::uint8_t> image;
};
page_applied page_apply(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> image,
                        const std::string& patch_name, const std::string& made_name,
                        const page_names& names = {});

}  // namespace fds

#endif  // WEB_PAGE_RELEASE_H_
