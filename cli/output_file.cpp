#include "cli/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

namespace polytess::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::array watched_signals{SIGINT, SIGTERM, SIGHUP};

std::string failure(const std::string& target, const std::string& what, int error) {
  return target + ": " + what + ": " + std::strerror(error);
}

// A stream buffer on a file descriptor that keeps the first write error, so
// that a full disk is reported as such.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(1 << 16) { reset(); }

  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  // Writes out what the buffer holds; false after a write error.
  bool drain() {
    if (error_ != 0) return false;
    const char* from = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
      const ssize_t n = ::write(fd_, from, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      from += n;
      left -= static_cast<std::size_t>(n);
    }
    reset();
    return true;
  }

  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

// Six letters or digits, different on every call.
std::string unique_suffix() {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}() ^
                                             static_cast<std::uint64_t>(getpid())};
  std::string suffix(6, ' ');
  for (char& c : suffix) c = alphabet[random() % (sizeof alphabet - 1)];
  return suffix;
}

// The file a target names: a symbolic link is followed, so that the link
// stays and the file it points at is replaced.
fs::path resolve_target(const std::string& target) {
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) return resolved;
  }
  return target;
}

fs::path folder_of(const fs::path& place) {
  return place.has_parent_path() ? place.parent_path() : fs::path(".");
}

}  // namespace

class OutputFile::Impl {
 public:
  enum class Kind { standard_output, in_place, temporary_file, temporary_folder };

  Impl(const std::string& target, Writer writer);
  ~Impl();

  // Removes the temporary file (and its folder) unless committed; never throws.
  void remove_temporary() noexcept;
  void release() noexcept;
  void commit();

  std::string target_;
  std::string path_;    // where the document is written before the commit
  fs::path place_;      // the file the commit replaces
  std::string folder_;  // a folder of our own that holds path_, for Writer::by_path
  Kind kind_ = Kind::temporary_file;
  Writer writer_;
  int fd_ = -1;
  bool committed_ = false;
  std::unique_ptr<DescriptorBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;

 private:
  void open_stream(int fd);
  void make_temporary_file(mode_t mode);
  void make_temporary_folder();
  void flush_and_close();
  void rename_into_place();
};

namespace {

// Every OutputFile not yet committed, for the interrupt watcher. Never
// destroyed, so that a late signal still finds it intact.
struct Registry {
  std::mutex mutex;
  std::vector<OutputFile::Impl*> live;
};

Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

void withdraw(OutputFile::Impl* impl) noexcept {
  std::lock_guard lock(registry().mutex);
  std::erase(registry().live, impl);
}

}  // namespace

OutputFile::Impl::Impl(const std::string& target, Writer writer)
    : target_(target), writer_(writer) {
  if (target == "-") {
    kind_ = Kind::standard_output;
    path_ = target;
    if (writer_ == Writer::stream) open_stream(STDOUT_FILENO);
    return;
  }
  place_ = resolve_target(target);
  struct stat info {};
  const bool exists = stat(place_.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) throw OutputError(failure(target, "cannot write", errno));
  if (exists && S_ISDIR(info.st_mode)) throw OutputError(target + ": cannot write: is a folder");
  if (exists && !S_ISREG(info.st_mode)) {
    kind_ = Kind::in_place;
    path_ = place_.string();
    if (writer_ == Writer::by_path) return;
    const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw OutputError(failure(target, "cannot write", errno));
    fd_ = fd;
    open_stream(fd);
    return;
  }
  // Made and enrolled under the registry's lock, so that an interrupt finds
  // either no temporary file or an enrolled one.
  {
    std::lock_guard lock(registry().mutex);
    registry().live.reserve(registry().live.size() + 1);  // so that push_back cannot fail
    if (writer_ == Writer::by_path) {
      make_temporary_folder();
    } else {
      make_temporary_file(exists ? info.st_mode & 07777 : 0);
    }
    registry().live.push_back(this);
  }
  if (writer_ == Writer::stream) {
    try {
      open_stream(fd_);
    } catch (...) {
      release();
      throw;
    }
  }
}

OutputFile::Impl::~Impl() { release(); }

// Closes the file and, unless committed, removes the temporary file.
void OutputFile::Impl::release() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  remove_temporary();
  if (kind_ == Kind::temporary_file || kind_ == Kind::temporary_folder) withdraw(this);
}

void OutputFile::Impl::open_stream(int fd) {
  buffer_ = std::make_unique<DescriptorBuffer>(fd);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

// `mode` is the replaced file's, so that the output keeps its permissions;
// 0 when there is none, and the usual mode less the umask applies.
void OutputFile::Impl::make_temporary_file(mode_t mode) {
  const fs::path folder = folder_of(place_);
  const std::string stem = (folder / ("." + place_.filename().string() + ".tess-")).string();
  for (int attempt = 0;; ++attempt) {
    path_ = stem + unique_suffix();
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      break;
    }
    if (errno != EEXIST || attempt == 100) throw OutputError(failure(target_, "cannot write", errno));
  }
  if (mode != 0 && fchmod(fd_, mode) != 0) {
    const int error = errno;
    close(fd_);
    fd_ = -1;
    unlink(path_.c_str());
    throw OutputError(failure(target_, "cannot write", error));
  }
}

// A folder of our own beside the target, holding the file under the
// target's own name, so that a writer that tells formats by the name's
// ending, or that refuses an existing file, can create it there.
void OutputFile::Impl::make_temporary_folder() {
  kind_ = Kind::temporary_folder;
  const fs::path folder = folder_of(place_);
  const std::string stem = (folder / ("." + place_.filename().string() + ".tess-")).string();
  for (int attempt = 0;; ++attempt) {
    folder_ = stem + unique_suffix();
    if (mkdir(folder_.c_str(), 0700) == 0) break;
    if (errno != EEXIST || attempt == 100) throw OutputError(failure(target_, "cannot write", errno));
  }
  path_ = (fs::path(folder_) / place_.filename()).string();
}

void OutputFile::Impl::remove_temporary() noexcept {
  if (committed_) return;
  if (kind_ == Kind::temporary_file) {
    unlink(path_.c_str());
  } else if (kind_ == Kind::temporary_folder) {
    try {
      std::error_code ec;
      fs::remove_all(folder_, ec);
    } catch (...) {
      // Out of memory while listing the folder: it stays, the target is untouched.
    }
  }
}

// Writes out the stream, syncs a file to disk and closes it; throws
// OutputError naming the first failure.
void OutputFile::Impl::flush_and_close() {
  const std::string where = kind_ == Kind::standard_output ? "standard output" : target_;
  if (stream_) {
    stream_->flush();
    if (buffer_->error() != 0) throw OutputError(failure(where, "cannot write", buffer_->error()));
    if (!*stream_) throw OutputError(where + ": cannot write");
  }
  if (kind_ == Kind::temporary_file && fsync(fd_) != 0)
    throw OutputError(failure(where, "cannot write", errno));
  if (fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw OutputError(failure(where, "cannot write", errno));
  }
}

// Renames the temporary file over the target, under the registry's lock so
// that an interrupt either finds the temporary file or a complete target.
void OutputFile::Impl::rename_into_place() {
  {
    std::lock_guard lock(registry().mutex);
    if (rename(path_.c_str(), place_.c_str()) != 0)
      throw OutputError(failure(target_, "cannot replace", errno));
    committed_ = true;
  }
  // Sync the folder too, so that the new name itself survives a crash.
  const int folder = open(folder_of(place_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

void OutputFile::Impl::commit() {
  if (committed_) return;
  flush_and_close();
  if (kind_ == Kind::temporary_folder) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw OutputError(failure(target_, "cannot write", errno));
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!synced) throw OutputError(failure(target_, "cannot write", error));
  }
  if (kind_ == Kind::temporary_file || kind_ == Kind::temporary_folder) {
    rename_into_place();
    if (kind_ == Kind::temporary_folder) {
      std::error_code ec;
      fs::remove_all(folder_, ec);
    }
  }
  committed_ = true;
}

OutputFile::OutputFile(const std::string& target, Writer writer)
    : impl_(std::make_unique<Impl>(target, writer)) {}

OutputFile::~OutputFile() = default;

const std::string& OutputFile::path() const { return impl_->path_; }

const std::string& OutputFile::target() const { return impl_->target_; }

bool OutputFile::is_standard_output() const {
  return impl_->kind_ == Impl::Kind::standard_output;
}

std::ostream& OutputFile::stream() {
  if (!impl_->stream_) throw std::logic_error("OutputFile: no stream for a writer by path");
  return *impl_->stream_;
}

void OutputFile::commit() { impl_->commit(); }

namespace {

// Waits for one of `signals`, removes the temporary files, and lets the
// signal end the process as it would have. Keeps the registry locked to the
// end, so that no output is committed after its temporary file went.
void* watch_for_interrupts(void* signals) {
  const sigset_t& set = *static_cast<const sigset_t*>(signals);
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  registry().mutex.lock();
  for (OutputFile::Impl* impl : registry().live) impl->remove_temporary();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void remove_outputs_on_interrupt() {
  static sigset_t set;
  sigemptyset(&set);
  for (const int signal : watched_signals) {
    // A signal ignored when tess started (nohup, a background job) stays ignored.
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&set, signal);
  }
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::max<std::size_t>(PTHREAD_STACK_MIN, 1 << 18));
  pthread_t watcher;
  const int made = pthread_create(&watcher, &attributes, watch_for_interrupts, &set);
  pthread_attr_destroy(&attributes);
  if (made != 0) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    throw std::runtime_error(std::string("cannot watch for interrupts: ") + std::strerror(made));
  }
  pthread_detach(watcher);
}

}  // namespace polytess::cli
