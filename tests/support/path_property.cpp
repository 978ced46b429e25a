/*
 * Checks how install and uninstall edit the user PATH against a model that knows the answer from
 * how each case was built. make_case turns a seed into a list of entries, each flagged as leading
 * to the external copy, naming the bin folder or neither, plus faults such as a missing key or a
 * refused write. check_cases puts the case into the store, predicts the log lines and the value
 * from those flags, runs the real code and compares. The uninstall runs on what the install left,
 * so its prediction starts from the entries the first half ends with. An empty result means that
 * no case differed.
 */
#include "tests/support/path_property.h"

#include <algorithm>
#include <sstream>

#include "install/path/user_path_step.h"
#include "platform/wtf8.h"
#include "uninstall/path_step.h"

namespace path_property {
namespace {

using platform::RegistryType;

// splitmix64: the same numbers from the same seed with every compiler and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // `n` must not be 0, and so a list given to pick must not be empty.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // percent(4) holds for the draws 0 to 3 out of 0 to 99.
  bool percent(int p) { return below(100) < static_cast<std::size_t>(p); }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_;
};

const std::u16string kBin = u"C:\\ffmpeg\\bin";
// Counted in UTF-16 units; a text of exactly this length still fits.
constexpr std::size_t kLimit = 32767;

// The external copy's folder, one of four shapes.
enum class Shape { cyrillic, accents, drive_root, bare_drive };

// A text that leads to the folder of `shape`, in one of the ways Windows reads as the same
// folder; written out by hand, so that the oracle owes nothing to the code under test.
std::u16string external_variant(Shape shape, Random& random) {
  // Drawn once, so a text uses the same separator throughout.
  const std::u16string sep = random.percent(70) ? u"\\" : u"/";
  std::u16string text = random.percent(50) ? u"E:" : u"e:";
  std::vector<std::vector<std::u16string>> components;
  if (shape == Shape::cyrillic) {
    components = {{u"ext", u"EXT", u"Ext"},
                  {u"\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b",
                   u"\u041f\u0420\u041e\u0413\u0420\u0410\u041c\u041c\u042b",
                   u"\u043f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b"},
                  {u"bin", u"BIN"}};
  } else if (shape == Shape::accents) {
    components = {{u"ext"},
                  {u"\u00c9t\u00e9 \u03a9", u"\u00c9T\u00c9 \u03a9", u"\u00e9t\u00e9 \u03c9"},
                  {u"ffmpeg-6.1", u"FFMPEG-6.1"},
                  {u"bin"}};
  }
  // "E:" alone means the current folder on that drive, not its root, so a bare drive must never
  // gain a separator.
  if (shape != Shape::bare_drive) text += sep;
  // With a backslash and both extras drawn for the second component, "E:\ext" grows by "\", "\"
  // and ".\" into "E:\ext\\.\" before the name is added. The two drive shapes have no components
  // and skip this.
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += sep;
    if (random.percent(15)) text += sep;         // doubled
    if (random.percent(10)) text += u"." + sep;  // the same folder
    text += random.pick(components[i]);
  }
  if (shape != Shape::bare_drive) {
    if (random.percent(40)) text += sep;
    if (random.percent(15)) text += sep;
  }
  // The empty pad is listed twice, so each side stays unpadded in half of the draws.
  const std::vector<std::u16string> pads = {u"", u"", u" ", u"\t "};
  return random.pick(pads) + text + random.pick(pads);
}

std::vector<std::u16string> other_folders(Shape shape) {
  // The model flags none of these as the external copy or as the bin folder, so the install must
  // keep them, even near misses such as a quoted path, the parent folder or the bin folder with a
  // trailing separator. Some hold lone surrogates. The one with a NUL needs its length given, 6 +
  // 1 + 5 = 12, or the text would stop at the NUL. "D:\o" is a stem that make_case completes with
  // a letter.
  std::vector<std::u16string> folders = {
      u"%SystemRoot%\\system32",
      u"%SystemRoot%",
      u"%USERPROFILE%\\AppData\\Local\\Microsoft\\WindowsApps",
      u"%FFMPEG_HOME%\\bin",
      u"\"E:\\ext\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b\\bin\"",
      u"E:\\ext\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b\\bin2",
      u"E:\\ext\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b",
      u"E:\\ext\\\u00c9t\u00e9 \u03a9\\ffmpeg-6.1",
      u"C:\\ffmpeg\\bin\\",
      u"C:/ffmpeg/bin",
      u"C:\\ffmpeg",
      u"C:\\Program Files\\\u65e5\u672c\\\u30c4\u30fc\u30eb",
      u"D:\\\xD83C\xDFAC movies",
      u"D:\\lone\xD800x",
      u"D:\\\xDC00",
      std::u16string(u"D:\\nul\0after", 12),
      u"D:\\o",
      u"relative\\bin",
  };
  // The root and the bare drive are foreign folders only while they are not the external copy's
  // own.
  if (shape != Shape::drive_root) folders.push_back(u"E:\\");
  if (shape != Shape::bare_drive) folders.push_back(u"E:");
  return folders;
}

std::u16string trim(const std::u16string& text) {
  const auto first = text.find_first_not_of(u" \t");
  // A text of nothing but spaces and tabs becomes empty.
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

bool is_sep(char16_t c) {
  return c == u'\\' || c == u'/';
}

// Puts semicolons between entries only, so no entries and a single empty entry both give an empty
// text; check_cases relies on this to treat the two alike.
std::u16string join(const std::vector<const Entry*>& entries) {
  std::u16string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += u';';
    text += entries[i]->units;
  }
  return text;
}

std::string text(const std::u16string& units) {
  return platform::wtf8::from_utf16(units);
}

// Stands at the end of an expected line for the failure's own text, which the system words.
const std::string kAnyText = "{e}";

bool lines_match(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  if (expected.size() != got.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const auto& e = expected[i];
    // An expected line that ends with the marker is compared only up to it: "[X] Failed to modify
    // PATH: {e}" accepts any wording after the colon and space.
    if (!e.ends_with(kAnyText)) {
      if (got[i] != e) return false;
    } else if (!got[i].starts_with(e.substr(0, e.size() - kAnyText.size()))) {
      return false;
    }
  }
  return true;
}

std::string show(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += "\n      " + line;
  return out;
}

}  // namespace

std::u16string Case::units() const {
  std::vector<const Entry*> all;
  for (const auto& entry : entries) all.push_back(&entry);
  return join(all);
}

std::string Case::describe() const {
  std::ostringstream out;
  out << "seed " << seed << (key_missing ? ", no key" : "") << (value_missing ? ", no value" : "")
      << (not_text ? ", REG_DWORD" : "") << (damaged ? ", damaged" : "")
      << (write_refused ? ", write refused" : "")
      << (type == RegistryType::sz ? ", REG_SZ" : ", REG_EXPAND_SZ");
  if (external_ffmpeg) out << ", external " << *external_ffmpeg;
  // Only the first 300 bytes of the text are shown; the unit count tells how long it really is.
  out << ", PATH (" << units().size() << " units) \"" << text(units()).substr(0, 300) << "\"";
  return out.str();
}

Case make_case(std::uint64_t seed) {
  Random random(seed);
  Case c;
  c.seed = seed;
  c.key_missing = random.percent(4);
  c.value_missing = random.percent(6);
  // A missing value can be neither of the wrong type nor damaged, and a value of the wrong type is
  // not damaged as well. The && also skips the draw, so changing these conditions or the order of
  // the draws gives the seeds other cases.
  c.not_text = !c.value_missing && random.percent(3);
  c.damaged = !c.value_missing && !c.not_text && random.percent(4);
  c.write_refused = random.percent(8);
  c.type = random.percent(40) ? RegistryType::sz : RegistryType::expand_sz;
  // The number must match the count of shapes.
  const Shape shape = static_cast<Shape>(random.below(4));
  const bool external = random.percent(50);

  const auto others = other_folders(shape);
  for (std::size_t n = random.below(9); n > 0; --n) {
    Entry entry{random.pick(others)};
    // Gives one of "D:\oa" to "D:\oz".
    if (entry.units == u"D:\\o") entry.units += std::u16string(1, u'a' + random.below(26));
    if (random.percent(10)) entry.units = u" " + entry.units;
    c.entries.push_back(entry);
  }
  // Up to two blank entries, which come out as doubled, leading or trailing semicolons, or as
  // blanks between them.
  for (std::size_t n = random.below(3); n > 0; --n) {
    c.entries.push_back({random.pick(std::vector<std::u16string>{u"", u" ", u"\t"})});
  }
  if (random.percent(35)) {
    // The flag tells whether the entry is the bin folder exactly, apart from spaces and tabs
    // around it. The others differ in case: the install takes them as already configured, but the
    // uninstall leaves them. With only "c:\FFMPEG\bin" listed, the install adds nothing and the
    // uninstall reports that the folder was not found.
    const std::vector<std::pair<std::u16string, bool>> bins = {{u"C:\\ffmpeg\\bin", true},
                                                               {u" C:\\ffmpeg\\bin ", true},
                                                               {u"\tC:\\ffmpeg\\bin", true},
                                                               {u"c:\\FFMPEG\\bin", false},
                                                               {u"C:\\FFmpeg\\BIN", false}};
    for (std::size_t n = 1 + random.below(2); n > 0; --n) {
      const auto& bin = random.pick(bins);
      c.entries.push_back({bin.first, false, true, bin.second});
    }
  }
  if (external) {
    // May add none, which stands for an external copy found without any entry of the user PATH
    // leading to it.
    for (std::size_t n = random.below(4); n > 0; --n) {
      c.entries.push_back({external_variant(shape, random), true});
    }
  }
  // Shuffled by hand, because the order std::shuffle gives for the same numbers is left to each
  // library.
  for (std::size_t i = c.entries.size(); i > 1; --i) {
    std::swap(c.entries[i - 1], c.entries[random.below(i)]);
  }

  // About the limit: a filler that brings the text with the bin folder appended to within a
  // few units of it, in characters of one and of two units.
  if (random.percent(15)) {
    // The 1 is the semicolon that will join the filler to the other entries.
    const std::size_t base = c.units().size() + (c.entries.empty() ? 0 : 1);
    // The bin folder has 13 units, so the target is 32751 to 32755. If no entry is dropped, a
    // semicolon and the bin folder bring that to 32765 to 32769: three lengths that fit and two
    // that are too long.
    const std::size_t target = kLimit - kBin.size() - 1 - 2 + random.below(5);
    std::u16string filler = u"D:\\fill\\";
    // Stops while there is still room for a character of two units, so the target is never
    // overshot; at most one unit is then left for the 'b'.
    while (base + filler.size() + 2 <= target) {
      filler += random.percent(30) ? std::u16string(u"\xD83C\xDFAC") : std::u16string(u"a");
    }
    while (base + filler.size() < target) filler += u'b';
    c.entries.insert(
        c.entries.begin() + static_cast<std::ptrdiff_t>(random.below(c.entries.size() + 1)),
        Entry{filler});
  }

  if (external) {
    // The analysis gives the file as the first entry leading to it makes it, or, when only the
    // machine PATH leads there, as that entry makes it.
    std::u16string folder = external_variant(shape, random);
    for (const auto& entry : c.entries) {
      if (entry.leads_to_external) {
        folder = entry.units;
        break;
      }
    }
    // The padding around an entry is not part of the folder's name.
    folder = trim(folder);
    // "E:" becomes "E:ffmpeg.exe", because a separator would turn it into the root of the drive.
    const bool bare = folder.size() == 2 && folder[1] == u':';
    const std::u16string file =
        folder + (bare || is_sep(folder.back()) ? u"" : u"\\") + u"ffmpeg.exe";
    c.external_ffmpeg = text(file);
    // The folder is what stands before the last separator: "E:/ext/bin/ffmpeg.exe" gives
    // "E:/ext/bin", "E:\ffmpeg.exe" gives "E:", and "E:ffmpeg.exe" has no separator and gives an
    // empty text.
    const auto last = file.find_last_of(u"\\/");
    c.external_dir = last == std::u16string::npos ? "" : text(file.substr(0, last));
  }
  return c;
}

std::string check_cases(Store& store, std::uint64_t first_seed, int count) {
  std::string failures;
  for (std::uint64_t seed = first_seed; seed < first_seed + static_cast<std::uint64_t>(count);
       ++seed) {
    const Case c = make_case(seed);
    store.set_up(c);
    std::vector<std::string> log;
    const auto record = [&](const std::string& line) { log.push_back(line); };
    const std::string fail = "\n  " + c.describe();

    // --- Install: the oracle ---
    const auto before = store.raw();
    std::vector<std::string> expected = {"[*] Configuring PATH environment variable..."};
    std::optional<std::u16string> written;
    std::vector<const Entry*> entries;  // the value's entries that Windows sees, after the install
    // The lists hold pointers to this entry, to cut_entry and into the case, so all three must
    // live until the uninstall has been checked.
    const Entry appended{kBin, false, true, true};
    // Windows reads the value up to its first NUL: the entries before it, and the part of the
    // entry that holds it before it; the rest, NUL included, is kept after the text as it was.
    Entry cut_entry;
    std::u16string tail;
    std::vector<const Entry*> seen;
    if (!c.value_missing) {
      for (const auto& entry : c.entries) {
        // A tail always starts with the NUL, so a non-empty one means that the NUL has been
        // passed. From "a", "D:\nul" + NUL + "after" and "b", the seen entries are "a" and
        // "D:\nul", and the tail is NUL + "after;b".
        if (!tail.empty()) {
          tail += u";" + entry.units;
          continue;
        }
        const auto nul = entry.units.find(u'\0');
        if (nul == std::u16string::npos) {
          seen.push_back(&entry);
          continue;
        }
        tail = entry.units.substr(nul);
        cut_entry.units = entry.units.substr(0, nul);
        // A NUL at the very start leaves no text, and so no entry at all.
        if (!seen.empty() || !cut_entry.units.empty()) seen.push_back(&cut_entry);
      }
    }
    const bool readable = !c.key_missing && !c.not_text && !c.damaged;
    if (!readable) {
      expected.push_back("[WARNING] PATH configuration failed: " + kAnyText);
    } else {
      const std::u16string original = join(seen);
      // An empty value counts as having no entries, so the bin folder is written without a
      // semicolon in front.
      if (!original.empty()) entries = seen;
      std::vector<const Entry*> kept;
      for (const Entry* entry : entries) {
        if (!(c.external_ffmpeg && entry->leads_to_external)) kept.push_back(entry);
      }
      const bool dropped = kept.size() < entries.size();
      const bool listed =
          std::any_of(kept.begin(), kept.end(), [](const Entry* e) { return e->names_bin; });
      // Both lines are expected whenever an external copy is given, even if no entry of the user
      // PATH leads to it and nothing is dropped.
      if (c.external_ffmpeg) {
        expected.push_back("[*] Removing external FFmpeg from PATH: " + c.external_dir);
        expected.push_back("[OK] External path removed");
      }
      bool too_long = false;
      std::optional<std::vector<const Entry*>> write;
      if (!listed) {
        auto with_bin = kept;
        with_bin.push_back(&appended);
        // Measured after the external entries are dropped and without the tail, while the current
        // length in the message still includes the dropped entries.
        const std::size_t new_length = join(with_bin).size();
        too_long = new_length > kLimit;
        if (too_long) {
          expected.insert(
              expected.end(),
              {"[X] Cannot add to PATH: Environment variable too long",
               "    Current PATH length: " + std::to_string(original.size()) + " characters",
               "    New PATH would be: " + std::to_string(new_length) + " characters",
               "    Windows limit: 32767 characters",
               "[WARNING] FFmpeg installed but not added to PATH",
               "    You will need to add it manually or clean up your PATH"});
          // The external entries go even when the bin folder does not fit.
          if (dropped) write = kept;
        } else {
          write = with_bin;
        }
      } else if (dropped) {
        write = kept;
      }
      // A refusal shows only when there is something to write. `written` then stays empty and
      // `entries` keeps the old list, which is what the uninstall will find.
      if (write && c.write_refused) {
        expected.push_back("[WARNING] PATH configuration failed: " + kAnyText);
      } else {
        if (write) {
          // What followed the NUL goes back behind the new text.
          written = join(*write) + tail;
          entries = *write;
        }
        if (!too_long) {
          expected.push_back(listed ? "[OK] PATH already configured" : "[OK] PATH configured");
        }
      }
    }

    const bool changed =
        install::configure_user_path(store.registry(), text(kBin), c.external_ffmpeg, record);
    if (changed != written.has_value()) {
      failures += fail + "\n    install said it " + (changed ? "changed" : "left") + " the value";
    }
    if (!lines_match(expected, log)) {
      failures += fail + "\n    install logged:" + show(log) + "\n    expected:" + show(expected);
    }
    if (written) {
      const auto now = store.text();
      // A written value must be REG_EXPAND_SZ, whichever type it had before.
      if (!now || now->first != RegistryType::expand_sz || now->second != *written) {
        failures += fail + "\n    install wrote \"" + (now ? text(now->second) : "(nothing)") +
                    "\", expected \"" + text(*written) + "\"";
      }
    } else if (store.raw() != before) {
      failures += fail + "\n    install changed the value";
    }

    // --- Uninstall of what the install left ---
    const auto between = store.raw();
    // Empty when, for example, the value was missing and the install's write was refused.
    const std::u16string current = join(entries);
    std::vector<std::string> expected_removal;
    std::optional<std::u16string> shortened;
    if (!readable) {
      expected_removal = {"[X] Failed to modify PATH: " + kAnyText};
    } else if (current.empty()) {
      expected_removal = {"[X] PATH variable is empty"};
    } else {
      std::vector<const Entry*> rest;
      for (const Entry* entry : entries) {
        if (!entry->exact_bin) rest.push_back(entry);
      }
      // Comes before the check for a refused write, because without an exact entry nothing is
      // written that could be refused.
      if (rest.size() == entries.size()) {
        expected_removal = {"[X] Not found in PATH: C:\\ffmpeg\\bin"};
      } else if (c.write_refused) {
        expected_removal = {"[X] Failed to modify PATH: " + kAnyText};
      } else {
        expected_removal = {"[OK] Removed: C:\\ffmpeg\\bin"};
        shortened = join(rest) + tail;
      }
    }
    log.clear();
    uninstall::remove_from_user_path(store.registry(), text(kBin), record);
    if (!lines_match(expected_removal, log)) {
      failures +=
          fail + "\n    uninstall logged:" + show(log) + "\n    expected:" + show(expected_removal);
    }
    if (shortened) {
      const auto now = store.text();
      if (!now || now->second != *shortened) {
        failures += fail + "\n    uninstall wrote \"" + (now ? text(now->second) : "(nothing)") +
                    "\", expected \"" + text(*shortened) + "\"";
      }
      // Install then uninstall gives back the user's own PATH, unit for unit, when it had
      // neither the bin folder nor an external copy to drop.
      const bool untouched_before = !c.external_ffmpeg && !c.value_missing &&
                                    std::none_of(c.entries.begin(), c.entries.end(),
                                                 [](const Entry& e) { return e.names_bin; });
      if (untouched_before && now && now->second != c.units()) {
        failures += fail + "\n    install and uninstall did not give back the PATH";
      }
    } else if (store.raw() != between) {
      failures += fail + "\n    uninstall changed the value";
    }
    // Ends the run early once the report is this long, so a rule that breaks in every case does
    // not flood the output.
    if (failures.size() > 20000) break;
  }
  return failures;
}

}  // namespace path_property
