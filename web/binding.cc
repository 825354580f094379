// The web page's way into the core, compiled to WebAssembly: an image and a
// list in; a report of the image, the run's console text and the copy's
// bytes out. Everything the page shows of the format, the list and the
// rewrite comes from here: the page itself knows none of it.
//
// Strings returned stay valid until the next call of the same function.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "expander/memory_files.h"
#include "expander/side_rewriter.h"
#include "expansion_list/expansion_list.h"
#include "fdsinfo/report.h"

namespace {

constexpr char kImage[] = "image.fds";
constexpr char kCopy[] = "copy.fds";
constexpr char kList[] = "list.txt";

// A JSON value written as text.
class json {
 public:
  json& raw(const std::string& text) {
    comma();
    text_ += text;
    return *this;
  }
  json& key(const char* name) {
    comma();
    text_ += quoted(name) + ":";
    fresh_ = true;
    return *this;
  }
  json& value(const std::string& text) { return raw(quoted(text)); }
  json& value(std::int64_t number) { return raw(std::to_string(number)); }
  json& open(char bracket) {
    comma();
    text_ += bracket;
    fresh_ = true;
    return *this;
  }
  json& close(char bracket) {
    text_ += bracket;
    fresh_ = false;
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  void comma() {
    if (!fresh_ && !text_.empty()) text_ += ',';
    fresh_ = false;
  }
  static std::string quoted(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (byte < 0x20 || byte > 0x7E) {
        out += "\\u00";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
      } else {
        out += c;
      }
    }
    return out + "\"";
  }

  std::string text_;
  bool fresh_ = true;
};

std::string report_text;
std::string list_text;
fds::run_outcome last_run;
std::vector<std::uint8_t> last_copy;

std::vector<std::uint8_t> bytes_of(const std::uint8_t* data, std::size_t size) {
  return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace

extern "C" {

// The image as fdsinfo shows it, with each counted file's size as `list`
// gives it (the expander's own lookup) and each side's room after:
// {"error"} or {"length", "sides": [{"number", "files": [{"index", "name",
// "kind", "stored", "size"}], "room", "disk", "warnings": [...]}],
// "list_error"}.
EMSCRIPTEN_KEEPALIVE const char* fds_report(const std::uint8_t* image, std::size_t image_size,
                                            const std::uint8_t* list, std::size_t list_size) {
  const std::span<const std::uint8_t> bytes(image, image_size);
  json out;
  out.open('{');
  try {
    const fdsinfo::image_report report = fdsinfo::read_image(bytes, kImage);
    const fds::expansion_list sizes(kList, bytes_of(list, list_size));
    std::string list_error;
    out.key("length").value(report.geometry.length).key("sides").open('[');
    for (const fdsinfo::side_report& side : report.sides) {
      fds::side_sizes listed;
      if (!side.layout.files.empty()) {
        try {
          listed = sizes.section(side.number);
        } catch (const fds::error& e) {
          if (list_error.empty()) list_error = e.what();
        }
      }
      out.open('{').key("number").value(side.number);
      out.key("not_a_disk_side").value(side.not_a_disk_side).key("files").open('[');
      std::vector<std::uint16_t> new_sizes;
      std::vector<std::uint32_t> listed_sizes;  // as listed, a refused one included
      for (std::size_t i = 0; i < side.layout.files.size(); ++i) {
        const fds::file_layout& file = side.layout.files[i];
        std::uint32_t size = listed.find(static_cast<std::uint32_t>(i)).value_or(fds::kNotListed);
        std::string refusal;
        try {
          new_sizes.push_back(
              fds::grown_size(side.number, static_cast<std::uint32_t>(i), size, file.stored_size));
        } catch (const fds::error& e) {
          refusal = e.what();
          new_sizes.push_back(file.stored_size);
        }
        if (size == fds::kNotListed) size = file.stored_size;
        listed_sizes.push_back(size);
        out.open('{')
            .key("index")
            .value(static_cast<std::int64_t>(i))
            .key("name")
            .value(fdsinfo::printable(fds::file_name(side.bytes, file)))
            .key("kind")
            .value(fdsinfo::kind_name(file.kind))
            .key("stored")
            .value(file.stored_size)
            .key("size")
            .value(size)
            .key("refusal")
            .value(refusal)
            .close('}');
      }
      out.close(']');
      std::string overflow;
      if (side.layout.complete() && side.not_a_disk_side.empty()) {
        std::vector<std::uint8_t> scratch(fds::kSideLength);
        try {
          fds::rewrite_side(side.number, side.layout, side.bytes, new_sizes, scratch);
        } catch (const fds::error& e) {
          overflow = e.what();
        }
      }
      out.key("refusal").value(overflow);
      out.key("room").value(std::int64_t{fds::kSideLength} -
                            static_cast<std::int64_t>(fds::side_content_length(listed_sizes)));
      out.key("disk").value(fdsinfo::disk_room_left(new_sizes));
      out.key("warnings").open('[');
      for (const std::string& warning : fdsinfo::side_warnings(side)) out.value(warning);
      out.close(']').close('}');
    }
    out.close(']').key("list_error").value(list_error);
  } catch (const fds::error& e) {
    out.key("error").value(e.what());
  }
  out.close('}');
  report_text = out.text();
  return report_text.c_str();
}

// Runs the expander on the image and the list, answering 1 to the header
// question when `header`; returns the exit status. fds_console() is what it
// printed from the length line on, fds_copy() the copy it wrote.
EMSCRIPTEN_KEEPALIVE int fds_expand(const std::uint8_t* image, std::size_t image_size,
                                    const std::uint8_t* list, std::size_t list_size, int header) {
  fds::memory_files files;
  files.readable[kImage] = bytes_of(image, image_size);
  files.readable[kList] = bytes_of(list, list_size);
  last_run = fds::run_in_memory(
      std::string(kImage) + " " + kCopy + " " + kList + (header ? " 1" : " 0"), files);
  // The banner and the four prompts end with the header question's "?".
  const std::size_t prompts = last_run.console.find('?');
  if (prompts != std::string::npos) last_run.console.erase(0, prompts + 1);
  last_copy = files.copy.value_or(std::vector<std::uint8_t>{});
  return last_run.status;
}

EMSCRIPTEN_KEEPALIVE const char* fds_console() { return last_run.console.c_str(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* fds_copy() { return last_copy.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t fds_copy_size() { return last_copy.size(); }

// A list as a user writes one (CR LF line ends) from the sizes typed in the
// page's table: `entries` holds a line "SIDE INDEX SIZE" per file, side and
// index in decimal, the size as typed, up to the line's end. A size that is not hexadecimal goes
// into the list as typed, so that the run refuses it with its own reason.
EMSCRIPTEN_KEEPALIVE const char* fds_make_list(const char* entries) {
  std::vector<fdsinfo::listed_file> listed;
  std::istringstream lines(entries);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::int32_t side = 0;
    std::uint32_t index = 0;
    if (!(fields >> side >> index)) continue;
    std::string size;
    std::getline(fields >> std::ws, size);  // the rest of the line, blanks and all
    listed.push_back({side, index, size});
  }
  list_text = fdsinfo::make_list(listed).text;
  return list_text.c_str();
}

}  // extern "C"
