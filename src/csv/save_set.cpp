/*
 * Puts CSV tables in place as a set, so that a stop midway can be made good by the next save.
 * write_save_set first settles a marker left by an earlier save, then renders the tables, writes
 * them to temporary siblings, lists several of them in a new marker and lets finish_save_set
 * rename them and remove it. The state between runs lives on disk: a listed temporary file that
 * still exists is a rename still to do. The order of writes, syncs and renames is what makes this
 * hold.
 */
#include "csv/save_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "csv/csv.h"
#include "store/parallel.h"
#include "store/read_file.h"
#include "store/safe_write.h"
#include "store/sys.h"
#include "text/text.h"

namespace csv {

namespace {

constexpr std::string_view DEFAULT_MAIN_NAME = "corvane.csv";
constexpr std::size_t MARKER_LIMIT = 64u << 20;

// The folder part with its final slash ("" when there is none) and the name.
std::pair<std::string, std::string> split_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The result is never empty: an empty name becomes the default, and a bare ".csv" is under five
// characters and stays as it is. The ending is matched in either case, so "Shop.CSV" gives "Shop".
std::string stem_of(std::string name) {
  if (name.empty()) name = DEFAULT_MAIN_NAME;
  if (name.size() < 5) return name;
  std::string_view end = std::string_view(name).substr(name.size() - 4);
  std::string lower;
  for (char c : end) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (lower == ".csv") name.resize(name.size() - 4);
  return name;
}

// The parts are views into p, so its text must outlive them. "/a//./b/" gives a and b; ".." is
// kept as an ordinary part and not resolved.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  while (!p.empty()) {
    std::size_t slash = p.find('/');
    std::string_view part = p.substr(0, slash);
    if (!part.empty() && part != ".") out.push_back(part);
    // npos + 1 wraps to 0, so without this break the last part would be read for ever.
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }
  return out;
}

// name.{digits}.tmp for the target's name.
bool is_temp_name_of(std::string_view temp_name, std::string_view target_name) {
  if (target_name.empty() || temp_name.size() <= target_name.size() + 1) return false;
  if (temp_name.substr(0, target_name.size()) != target_name) return false;
  std::string_view rest = temp_name.substr(target_name.size());
  if (rest.front() != '.' || rest.size() < 6 || rest.substr(rest.size() - 4) != ".tmp") {
    return false;
  }
  // For "a.csv.123.tmp" and "a.csv" rest is ".123.tmp"; leaving out its first dot and last four
  // characters gives "123".
  std::string_view digits = rest.substr(1, rest.size() - 5);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string joined(const std::string& a, const std::string& b) { return a + ": " + b; }

bool exists_no_follow(const std::string& path, struct stat* st) {
  return store::sys_lstat(path, st) == 0;
}

// The temporary file is already linked at the target (a link and unlink cut
// short after the link): the same file under both names.
bool already_placed(const std::string& temp, const std::string& target) {
  struct stat a {};
  struct stat b {};
  return exists_no_follow(temp, &a) && exists_no_follow(target, &b) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

const PlacedFile* placed_at(std::span<const PlacedFile> files, const std::string& target) {
  for (const PlacedFile& f : files) {
    if (same_path(f.target, target)) return &f;
  }
  return nullptr;
}

// Whether the name holds exactly the file that was placed there, not a link
// nor anything that has taken the name since.
bool still_placed(const PlacedFile& f, const struct stat& now) {
  return S_ISREG(now.st_mode) && now.st_dev == f.dev && now.st_ino == f.ino;
}

Status place(const std::string& temp, const std::string& target, Placing placing,
             std::span<const PlacedFile> replaceable) {
  if (placing == Placing::NewFiles) {
    struct stat now {};
    if (const PlacedFile* f = placed_at(replaceable, target);
        f && exists_no_follow(target, &now) && still_placed(*f, now)) {
      placing = Placing::Replace;
    }
  }
  if (placing == Placing::Replace) {
    if (store::sys_rename(temp, target) == 0) return Status::success();
    return fail(store::os_error_text(errno));
  }
  Status s = store::rename_new(temp, target);
  // The failure may only mean that an earlier run linked the file at the target and stopped before
  // removing the temporary name. Both names then lead to one file, so dropping the temporary one
  // completes the move.
  if (!s && already_placed(temp, target)) {
    store::sys_unlink(temp);
    return Status::success();
  }
  return s;
}

void sync_folders_once(std::span<const SavePair> pairs) {
  std::set<std::string> done;
  for (const SavePair& p : pairs) {
    std::string folder = store::folder_of(p.target);
    if (done.insert(folder).second) store::sync_path(folder);
  }
}

struct timespec modified(const struct stat& st) {
#ifdef __APPLE__
  return st.st_mtimespec;
#else
  return st.st_mtim;
#endif
}

bool not_newer(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

// The targets that a save had put in place before it stopped: their
// temporary files are gone, and they are regular files no newer than its
// marker, since a save writes every file before the marker. Whatever took
// such a name after the save stopped is newer, or not a plain file.
std::vector<std::string> placed_before(const std::string& marker, std::span<const SavePair> pairs) {
  std::vector<std::string> out;
  struct stat m {};
  // The marker's own time is the yardstick, so this must run before finish_save_set removes the
  // marker; without one the list is empty.
  if (!exists_no_follow(marker, &m)) return out;
  for (const SavePair& p : pairs) {
    struct stat st {};
    // A temporary file still there means the rename was not done. When it is gone, the second call
    // fills st with the target's details, which the next line tests.
    if (exists_no_follow(p.temp, &st) || !exists_no_follow(p.target, &st)) continue;
    if (S_ISREG(st.st_mode) && not_newer(modified(st), modified(m))) out.push_back(p.target);
  }
  return out;
}

void remove_all(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) store::sys_unlink(p);
}

}  // namespace

std::string table_file_path(const std::string& main, std::string_view suffix) {
  if (suffix.empty()) return main;
  auto [folder, name] = split_name(main);
  return folder + stem_of(name) + std::string(suffix) + ".csv";
}

std::string marker_path(const std::string& main) {
  auto [folder, name] = split_name(main);
  return folder + stem_of(name) + ".saving";
}

std::string escape_marker_path(std::string_view path) {
  static const char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    // char may be signed; as an unsigned byte 0xC3 picks the digits at 12 and 3, giving \xc3,
    // where a negative value would index outside HEX.
    auto b = static_cast<unsigned char>(ch);
    if (b >= 32 && b <= 126 && b != '\\') {
      out.push_back(ch);
    } else {
      out += "\\x";
      out.push_back(HEX[b >> 4]);
      out.push_back(HEX[b & 15]);
    }
  }
  return out;
}

std::optional<std::string> unescape_marker_path(std::string_view escaped) {
  return text::decode_hex_escapes(escaped, "\\x");
}

MarkerRead read_marker(const std::string& path) {
  MarkerRead out;
  store::FileBytes file = store::read_file(path, MARKER_LIMIT);
  if (!file.ok()) {
    out.state = file.err == ENOENT ? MarkerRead::State::Missing : MarkerRead::State::Unreadable;
    out.error = file.error;
    return out;
  }
  // Pairs read before the bad line are dropped, so a caller cannot act on part of a list.
  auto not_whole = [&out] {
    out.state = MarkerRead::State::NotWhole;
    out.pairs.clear();
    out.error = MARKER_NOT_WHOLE;
    return out;
  };
  std::string_view text = file.bytes;
  const std::string closing = "\n" + std::string(MARKER_END) + "\n";
  // A text cut short lacks the final end line and is refused before parsing. The length test comes
  // first because the subtraction would otherwise wrap round.
  if (text.size() > MARKER_LIMIT || text.size() < closing.size() ||
      text.substr(text.size() - closing.size()) != closing) {
    return not_whole();
  }
  auto next_line = [&text] {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  if (next_line() != MARKER_HEADER) return not_whole();
  for (;;) {
    if (text.empty()) return not_whole();
    std::string_view line = next_line();
    if (line == MARKER_END) break;
    // Escaping turns a tab inside a path into \x09, so the first tab is the separator.
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return not_whole();
    auto temp = unescape_marker_path(line.substr(0, tab));
    auto target = unescape_marker_path(line.substr(tab + 1));
    // Absolute paths keep their meaning when the next run starts in another folder.
    if (!temp || !target || temp->empty() || target->empty() || temp->front() != '/' ||
        target->front() != '/') {
      return not_whole();
    }
    out.pairs.push_back(SavePair{std::move(*temp), std::move(*target)});
  }
  out.state = MarkerRead::State::Whole;
  return out;
}

std::vector<SavePair> trusted_pairs(std::span<const SavePair> pairs,
                                    std::span<const std::string> own) {
  std::vector<SavePair> out;
  for (const SavePair& p : pairs) {
    bool ours = false;
    for (const std::string& o : own) ours = ours || same_path(p.target, o);
    if (!ours) continue;
    auto [temp_folder, temp_name] = split_name(p.temp);
    auto [target_folder, target_name] = split_name(p.target);
    if (!same_path(temp_folder, target_folder) || !is_temp_name_of(temp_name, target_name)) {
      continue;
    }
    out.push_back(p);
  }
  return out;
}

Result<std::size_t> finish_save_set(const std::string& marker, std::span<const SavePair> pairs,
                                    Placing placing, std::span<const PlacedFile> replaceable) {
  std::size_t renamed = 0;
  std::optional<std::string> first_failure;
  for (const SavePair& p : pairs) {
    struct stat st {};
    // No temporary file means that the rename was done before, so the pair is passed over and not
    // counted. This is what lets the function run again on the same pairs.
    if (store::sys_lstat(p.temp, &st) != 0 && errno == ENOENT) continue;
    if (Status s = place(p.temp, p.target, placing, replaceable); !s) {
      if (!first_failure) first_failure = joined(p.target, s.error());
      continue;
    }
    ++renamed;
  }
  // The renames have to be durable before the marker goes; otherwise a power cut could keep its
  // removal and lose a rename, with nothing left to say so.
  sync_folders_once(pairs);
  // Returning here leaves the marker, so that the next save can try the remaining pairs again.
  if (first_failure) return fail(*first_failure);
  if (store::sys_unlink(marker) != 0 && errno != ENOENT) {
    return fail(joined(marker, store::os_error_text(errno)));
  }
  store::sync_path(store::folder_of(marker));
  return renamed;
}

std::vector<std::string> interrupted_files(const std::string& main,
                                           std::span<const std::string> own) {
  const std::string marker = marker_path(main);
  MarkerRead interrupted = read_marker(marker);
  if (interrupted.state != MarkerRead::State::Whole) return {};
  return placed_before(marker, trusted_pairs(interrupted.pairs, own));
}

Result<std::string> absolute_path(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::optional<std::string> found = store::sys_getcwd();
  if (!found) return fail(store::os_error_text(errno));
  std::string& cwd = *found;
  if (cwd.empty() || cwd.back() != '/') cwd.push_back('/');
  return cwd + path;
}

// "/a//b/" and "/a/./b" are the same; "a" and "/a" are not, which the components alone would not
// show. "/x/../a" differs from "/a".
bool same_path(std::string_view a, std::string_view b) {
  const bool a_root = !a.empty() && a.front() == '/';
  const bool b_root = !b.empty() && b.front() == '/';
  return a_root == b_root && components(a) == components(b);
}

// Until the marker is in place, a failure removes the temporary files this call has written; after
// that they are left for the next save to finish. No job's table pointer may be null.
Status write_save_set(const std::string& main, std::span<const SaveJob> jobs, Placing placing) {
  if (jobs.empty()) return Status::success();

  // Where each job's file goes. With NewFiles a link at the name is not
  // followed: whatever stands there is refused below, never written through.
  std::vector<Result<std::string>> targets;
  std::vector<std::string> own;
  for (const SaveJob& job : jobs) {
    // With Replace a link is resolved first, so the rename lands on the file it leads to and the
    // link itself survives.
    Result<std::string> t = placing == Placing::Replace ? store::follow_symlinks(job.path)
                                                        : Result<std::string>(job.path);
    if (t) t = absolute_path(*t);
    if (t) own.push_back(*t);
    targets.push_back(std::move(t));
  }

  const std::string marker = marker_path(main);
  // Comes before any new file is written, as this save's marker takes the same name and would wipe
  // out the old list.
  MarkerRead interrupted = read_marker(marker);
  std::vector<PlacedFile> finished;
  switch (interrupted.state) {
    case MarkerRead::State::Missing:
      break;
    case MarkerRead::State::NotWhole:
      if (store::sys_unlink(marker) != 0 && errno != ENOENT) {
        return fail(joined(marker, store::os_error_text(errno)));
      }
      break;
    case MarkerRead::State::Unreadable:
      // The marker may list renames still to be done, so it is neither removed nor overwritten.
      return fail("cannot read " + marker + ": " + interrupted.error);
    case MarkerRead::State::Whole: {
      const std::vector<SavePair> pairs = trusted_pairs(interrupted.pairs, own);
      // The interrupted save's files: those it had placed, and those it
      // places now.
      std::vector<std::string> of_set = placed_before(marker, pairs);
      // Collected before finish_save_set runs, which takes away the temporary names tested here.
      for (const SavePair& p : pairs) {
        struct stat st {};
        if (exists_no_follow(p.temp, &st)) of_set.push_back(p.target);
      }
      auto done = finish_save_set(marker, pairs, placing);
      if (!done) return fail("cannot finish an interrupted save: " + done.error());
      // Device and inode are noted after the renames, when the targets hold their final files;
      // under NewFiles they let the new set replace just these.
      for (const std::string& t : of_set) {
        struct stat st {};
        if (exists_no_follow(t, &st) && S_ISREG(st.st_mode)) {
          finished.push_back(PlacedFile{t, st.st_dev, st.st_ino});
        }
      }
      break;
    }
  }

  // All tables are rendered and read back before the first temporary file is written, so a failure
  // here has nothing to clear up.
  std::vector<std::string> texts;
  texts.reserve(jobs.size());
  for (const SaveJob& job : jobs) {
    texts.push_back(render_table(*job.table));
    if (!reads_back_as(*job.table, texts.back())) {
      return fail(
          "internal check failed: the program could not read back what it was about to write, "
          "so nothing was written");
    }
  }

  std::vector<SavePair> pairs;
  std::vector<unsigned> modes;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    auto stop = [&](const std::string& why) { return fail(joined(jobs[i].path, why)); };
    if (!targets[i]) return stop(targets[i].error());
    const std::string& target = *targets[i];
    const std::string folder = store::folder_of(target);
    struct stat st {};
    if (store::sys_stat(folder, &st) != 0) {
      if (errno == ENOENT) return stop("the folder " + folder + " does not exist");
      return stop("cannot examine the folder " + folder + ": " + store::os_error_text(errno));
    }
    // A rename brings in a new file with its own mode, so with Replace the permission bits of the
    // old one are carried over: 0100644 & 0777 gives 0644.
    unsigned mode = 0600;
    if (placing == Placing::NewFiles) {
      // An early refusal, before anything is written; place applies the rule again at the rename,
      // as a file may appear in between.
      if (exists_no_follow(target, &st)) {
        const PlacedFile* f = placed_at(finished, target);
        if (!f || !still_placed(*f, st)) return stop(store::os_error_text(EEXIST));
      }
    } else if (store::sys_stat(target, &st) == 0) {
      mode = st.st_mode & 0777;
    }
    pairs.push_back(SavePair{store::temp_path(target), target});
    modes.push_back(mode);
  }
  // Each file is written and synced on a core of its own, so that the disk
  // takes the syncs together; files that share a temporary name (links to
  // one target) are written one after the other.
  std::vector<Status> temp_written(pairs.size());
  // Calls running side by side touch different elements of temp_written, which has its full size
  // already, so no lock is needed.
  auto write = [&](std::size_t i) {
    temp_written[i] = store::write_new_file(pairs[i].temp, texts[i], modes[i]);
  };
  std::set<std::string> temps;
  for (const SavePair& p : pairs) temps.insert(p.temp);
  if (temps.size() == pairs.size()) {
    store::for_each_part(pairs.size(), write);
  } else {
    for (std::size_t i = 0; i < pairs.size(); ++i) write(i);
  }
  std::vector<std::string> written;
  // Every result is in by now, so files written after the failed one are found and removed too,
  // and the error is that of the first failed job in order.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (temp_written[i]) written.push_back(pairs[i].temp);
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!temp_written[i]) {
      remove_all(written);
      return fail(joined(jobs[i].path, temp_written[i].error()));
    }
  }

  // One file is put in place whole or not at all, so it needs no marker.
  if (jobs.size() == 1) {
    if (Status s = place(pairs[0].temp, pairs[0].target, placing, finished); !s) {
      store::sys_unlink(pairs[0].temp);
      return fail(joined(jobs[0].path, s.error()));
    }
    store::sync_path(store::folder_of(pairs[0].target));
    return Status::success();
  }

  auto main_abs = absolute_path(main);
  if (!main_abs) {
    remove_all(written);
    return fail(joined(main, main_abs.error()));
  }
  std::string text = std::string(MARKER_HEADER) + "\n";
  for (const SavePair& p : pairs) {
    text += escape_marker_path(p.temp) + "\t" + escape_marker_path(p.target) + "\n";
  }
  text += std::string(MARKER_END) + "\n";
  const std::string marker_temp = store::temp_path(marker);
  Status wrote = store::write_new_file(marker_temp, text, 0600);
  // The rename makes the marker appear complete or not at all. From here on the set can be
  // finished by this run or a later save.
  if (wrote && store::sys_rename(marker_temp, marker) != 0) {
    wrote = fail(store::os_error_text(errno));
  }
  if (!wrote) {
    store::sys_unlink(marker_temp);
    remove_all(written);
    return fail(joined(main, wrote.error()));
  }
  // The marker's name must reach the disk before the first target changes; otherwise a power cut
  // could leave some files renamed and no list of the rest.
  store::sync_path(store::folder_of(marker));
  auto done = finish_save_set(marker, pairs, placing, finished);
  if (!done) return fail(done.error());
  return Status::success();
}

}  // namespace csv
