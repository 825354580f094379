// fdsinfo --check DIR IMAGE: what expander --files DIR would do with a folder
// of edited files, file by file, before it is run; and the folder's edits as
// fdsinfo --verify ORIGINAL COPY --files DIR compares them with a copy. Both
// read the folder as the expander does (disk_edge/folder_on_disk.h), one
// side at a time.
#ifndef FDSINFO_FOLDER_CHECK_H_
#define FDSINFO_FOLDER_CHECK_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_source.h"
#include "disk_edge/folder_on_disk.h"
#include "disk_format/file_folder.h"
#include "fdsinfo/check.h"
#include "inspection/verify.h"

namespace fds {

// The report of fdsinfo --check DIR IMAGE, and whether the folder is clean:
// the expander takes it and it changes at least one file. Throws fds::error
// when the image holds no disk side, or the folder cannot be read.
check_result check_folder(byte_source& image, const std::string& image_name,
                          const std::string& folder_name);

// The folder's new contents for fdsinfo --verify --files DIR: a refusal the
// expander would make of the folder is thrown, as it would end the run;
// entries left alone are named on `warnings`, "fdsinfo: ignored: ...".
class folder_contents : public edited_contents {
 public:
  folder_contents(std::string folder_name, std::ostream& warnings)
      : name_(std::move(folder_name)), warnings_(warnings) {}
  void begin_image(std::int32_t side_count) override;
  void begin_side(std::int32_t side, const side_layout& layout,
                  std::span<const std::uint8_t> side_bytes) override;
  std::optional<std::span<const std::uint8_t>> rebuilt_side(std::int32_t side) override;
  rebuilt_contents rebuilt_files(std::int32_t side) override;
  std::optional<std::span<const std::uint8_t>> contents(std::int32_t side,
                                                        std::uint32_t index) override;

 private:
  void warn(const ignored_entries& ignored);

  std::string name_;
  std::optional<folder_on_disk> folder_;
  std::ostream& warnings_;
  side_files side_;
  std::vector<std::uint8_t> rebuilt_;  // the side as its manifest rebuilds it, or empty
  rebuilt_contents rebuilt_files_;     // what that rebuild takes from the folder
};

}  // namespace fds

#endif  // FDSINFO_FOLDER_CHECK_H_
