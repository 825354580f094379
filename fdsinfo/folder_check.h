// fdsinfo --check DIR IMAGE: what expander --files DIR would do with a folder
// of edited files, file by file, before it is run; and the folder's edits as
// fdsinfo --verify ORIGINAL COPY --files DIR compares them with a copy. Both
// read the folder as the expander does (disk_format/folder_on_disk.h), one
// side at a time.
#ifndef FDSINFO_FOLDER_CHECK_H_
#define FDSINFO_FOLDER_CHECK_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disk_format/file_folder.h"
#include "fdsinfo/check.h"
#include "fdsinfo/verify.h"

namespace fds {

// A folder as the check reads it: its top for an image of `side_count`
// sides (its refusal, the entries left alone), then each side's files.
class folder_reader {
 public:
  virtual ~folder_reader() = default;
  // Lists the folder's top; its refusal, if any, as the expander would make
  // it. Lines naming what it leaves alone go to `ignored`.
  virtual std::optional<error> open(std::int32_t side_count, std::vector<std::string>& ignored) = 0;
  virtual side_files read_side(std::int32_t side, const side_layout& layout,
                               std::span<const std::uint8_t> side_bytes,
                               std::vector<std::string>& ignored) = 0;
};

// The folder named `name` on disk.
std::unique_ptr<folder_reader> folder_on_disk_reader(const std::string& name);

// The report of fdsinfo --check DIR IMAGE, and whether the folder is clean:
// the expander takes it and it changes at least one file. Throws fds::error
// when the image holds no disk side, or the folder cannot be read.
check_result check_folder(byte_source& image, const std::string& image_name, folder_reader& folder,
                          const std::string& folder_name);

// The folder's new contents for fdsinfo --verify --files DIR: a refusal the
// expander would make of the folder is thrown, as it would end the run;
// entries left alone are named on `warnings`, "fdsinfo: ignored: ...".
class folder_contents : public edited_contents {
 public:
  folder_contents(folder_reader& folder, std::ostream& warnings)
      : folder_(folder), warnings_(warnings) {}
  void begin_image(std::int32_t side_count) override;
  void begin_side(std::int32_t side, const side_layout& layout,
                  std::span<const std::uint8_t> side_bytes) override;
  std::optional<std::span<const std::uint8_t>> contents(std::int32_t side,
                                                        std::uint32_t index) override;

 private:
  void warn(const std::vector<std::string>& ignored);

  folder_reader& folder_;
  std::ostream& warnings_;
  side_files side_;
};

}  // namespace fds

#endif  // FDSINFO_FOLDER_CHECK_H_
