// orv-sim batch: one shot per line in, one answer per line out in the same
// order, the shots played on several threads. A reader, a pool of workers and
// a writer share a window of lines in flight, so memory stays bounded however
// long the stream is.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "shot_service.h"

namespace orvsim {

namespace {

constexpr const char* kBatchFormat = R"(Input: JSON lines (a file, or standard input when FILE is "-" or absent): one
  shot per line in the form of the shot mode (see orv-sim --help), with an
  optional "id" (a string or an integer) that the answer echoes. Blank lines
  are skipped.
Output: one line per shot, in the order of the input: the shot mode's result
  (with "warnings" for fields it ignored), or for a line it cannot play
  {"format": 1, "id"?, "line": N, "error": "...", "kind": "malformed" |
  "over-limit" | "implausible"}; the stream goes on after a bad line.
A summary goes to stderr at the end: shots, errors, seconds, shots/s, jobs.
Exit codes: 0 every line answered (bad lines included); 1 a write failed;
2 bad usage or an input that cannot be read.
)";

struct BatchOptions {
  std::string file = "-";
  unsigned jobs = 0;
  bool checks = false;
};

// One input line on its way to a worker. seq counts only the lines pushed, without gaps, and fixes
// the output order; lineNumber counts blank lines too, for error reports.
struct Line {
  std::uint64_t seq;
  std::uint64_t lineNumber;
  std::string text;
  bool overLimit;  // longer than a shot may be; its text is cut
};

// Runs the workers and one writer thread around a queue and a map of finished answers, both under
// mutex_. The caller pushes lines with seq 0, 1, 2 and so on, then calls Finish once; without it
// the threads stay joinable and their destruction ends the process.
class Pipeline {
 public:
  Pipeline(unsigned jobs, ServiceOptions options) : options_(std::move(options)), window_(jobs * 32) {
    for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { Work(); });
    writer_ = std::thread([this] { WriteInOrder(); });
  }

  // Blocks while the window is full.
  void Push(Line line) {
    // inFlight_ counts a line from here until the writer takes its answer, so it covers queued,
    // playing and finished lines waiting for an earlier one. With 8 jobs the window is 256 lines.
    // A failed write also lifts the wait.
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return inFlight_ < window_ || writeFailed_; });
    ++inFlight_;
    queue_.push_back(std::move(line));
    work_.notify_one();
  }

  // Waits for every answer to be written; true when every write succeeded.
  bool Finish(std::uint64_t total) {
    {
      // total_ and eof_ change together under the lock, so the writer never sees the end of input
      // with an old total.
      std::lock_guard lock(mutex_);
      total_ = total;
      eof_ = true;
    }
    work_.notify_all();
    done_.notify_all();
    for (auto& w : workers_) w.join();
    writer_.join();
    return !writeFailed_;
  }

  std::uint64_t errors() const { return errors_; }

 private:
  void Work() {
    for (;;) {
      Line line;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return !queue_.empty() || eof_; });
        // An empty queue here means eof_, so lines still queued at the end of input are played
        // before the workers leave.
        if (queue_.empty()) return;
        line = std::move(queue_.front());
        queue_.pop_front();
      }
      std::string json;
      bool failed = false;
      if (line.overLimit) {
        json = "{\"format\":1,\"line\":" + std::to_string(line.lineNumber) + ",\"error\":\"(document): more than " +
               std::to_string(options_.limits.maxBytes) + " bytes; the limit is " +
               std::to_string(options_.limits.maxBytes) + " bytes\",\"kind\":\"over-limit\"}";
        failed = true;
      } else {
        // The shot is played without the lock, which lets the workers run in parallel; answers may
        // therefore finish out of order.
        Answer answer = AnswerShot(line.text, options_);
        json = std::move(answer.json);
        if (answer.status != Answer::Status::Done) {
          failed = true;
          // The line number goes beside the id: where in the stream the bad line was.
          const std::size_t at = json.find(",\"error\":");
          if (at != std::string::npos) json.insert(at, ",\"line\":" + std::to_string(line.lineNumber));
        }
      }
      json += '\n';
      std::lock_guard lock(mutex_);
      if (failed) ++errors_;
      done_map_.emplace(line.seq, std::move(json));
      done_.notify_all();
    }
  }

  void WriteInOrder() {
    std::uint64_t next = 0;
    std::string buffer;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // Waits for exactly the next answer: if 1 and 2 are done but 0 is not, nothing is written.
        // With no shots at all, next equals total_ once eof_ is set and the thread ends.
        done_.wait(lock, [&] { return done_map_.count(next) != 0 || (eof_ && next == total_); });
        if (done_map_.count(next) == 0) return;
        // Everything ready in order goes out in one write.
        std::size_t taken = 0;
        for (auto it = done_map_.find(next); it != done_map_.end() && it->first == next; it = done_map_.erase(it)) {
          buffer += it->second;
          ++next;
          ++taken;
        }
        // Slots are freed before the write, so the reader can refill the window while this text
        // goes out.
        inFlight_ -= taken;
        space_.notify_all();
      }
      // After a failure the answers are still taken and then dropped, so the reader and the
      // workers run to the end instead of blocking. Only this thread sets writeFailed_, so it may
      // read it here without the lock.
      if (!writeFailed_ &&
          (std::fwrite(buffer.data(), 1, buffer.size(), stdout) != buffer.size() || std::fflush(stdout) != 0)) {
        std::fprintf(stderr, "orv-sim batch: cannot write the answers: %s\n", std::strerror(errno));
        std::lock_guard lock(mutex_);
        writeFailed_ = true;
        space_.notify_all();
      }
      buffer.clear();
    }
  }

  const ServiceOptions options_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable work_, done_, space_;
  std::deque<Line> queue_;
  std::map<std::uint64_t, std::string> done_map_;
  std::size_t inFlight_ = 0;
  std::uint64_t total_ = 0;
  bool eof_ = false;
  bool writeFailed_ = false;
  std::uint64_t errors_ = 0;
  std::vector<std::thread> workers_;
  std::thread writer_;
};

bool Blank(const std::string& text) {
  // A carriage return counts as blank, so an empty line of a file with CRLF line ends is skipped.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

int RunBatch(const BatchOptions& options) {
  std::FILE* in = stdin;
  if (options.file != "-") {
    std::error_code ec;
    // On Linux fopen can open a folder for reading and only the first read fails, so a folder is
    // refused here.
    if (std::filesystem::is_directory(options.file, ec)) {
      std::fprintf(stderr, "orv-sim batch: %s: is a folder, not a file\n", options.file.c_str());
      return kBadInput;
    }
    in = std::fopen(options.file.c_str(), "rb");
    if (!in) {
      std::fprintf(stderr, "orv-sim batch: %s: cannot read: %s\n", options.file.c_str(), std::strerror(errno));
      return kBadInput;
    }
  }
  // hardware_concurrency may return 0 when the count is unknown; at least one worker is needed to
  // empty the queue.
  const unsigned jobs = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  ServiceOptions service;
  service.checks = options.checks;
  const auto start = std::chrono::steady_clock::now();
  Pipeline pipeline(jobs, service);
  std::uint64_t seq = 0;
  std::uint64_t lineNumber = 0;
  Line line{0, 0, {}, false};
  bool readFailed = false;
  // Lines are cut at the shot limit while read, so a huge line costs no memory.
  for (int c; (c = getc_unlocked(in)) != EOF || !line.text.empty() || line.overLimit;) {
    if (c != EOF && c != '\n') {
      if (line.text.size() < service.limits.maxBytes) {
        line.text += static_cast<char>(c);
      } else {
        line.overLimit = true;
      }
      continue;
    }
    ++lineNumber;
    if (line.overLimit || !Blank(line.text)) {
      line.seq = seq++;
      line.lineNumber = lineNumber;
      pipeline.Push(std::move(line));
    }
    line = Line{0, 0, {}, false};
    if (c == EOF) break;
  }
  // Has to come before fclose; getc_unlocked returns EOF for an error and for the end alike.
  if (std::ferror(in)) readFailed = true;
  if (in != stdin) std::fclose(in);
  const bool written = pipeline.Finish(seq);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "orv-sim batch: %llu shots (%llu refused) in %.3f s, %.0f shots/s on %u jobs\n",
               static_cast<unsigned long long>(seq), static_cast<unsigned long long>(pipeline.errors()), seconds,
               seconds > 0 ? static_cast<double>(seq) / seconds : 0.0, jobs);
  if (readFailed) {
    std::fprintf(stderr, "orv-sim batch: %s: cannot read: %s\n", options.file.c_str(), std::strerror(errno));
    return kBadInput;
  }
  return written ? kOk : kFailed;
}

}  // namespace

void AddBatchCommand(orv::cli::Program& program) {
  // Shared with the callback, because the options are filled and used after this function has
  // returned.
  auto options = std::make_shared<BatchOptions>();
  auto* batch = program.AddCommand("batch", "play a stream of shots, one JSON line each, on every core",
                                   [options] { return RunBatch(*options); });
  batch->add_option("FILE", options->file, "JSON lines of shots; \"-\" or none reads standard input");
  batch->add_option("--jobs", options->jobs, "threads playing shots (default: one per core)")
      ->check(CLI::Range(1u, 1024u));
  batch->add_flag("--checks", options->checks,
                  "refuse implausible set-ups (balls outside the table or overlapping, speeds beyond the caps, ...)");
  batch->footer(kBatchFormat);
}

}  // namespace orvsim
