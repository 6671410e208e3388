#include "support/questions_ahead.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace zet {

enum class QuestionsAhead::Kind : char { ReadFile = 'R', PathKind = 'K', LookUpPath = 'L' };

struct QuestionsAhead::Question {
  Question(Kind asked, std::string of, std::size_t limit = 0)
      : kind(asked), path(std::move(of)), max_bytes(limit) {}

  Kind kind;
  std::string path;
  std::size_t max_bytes = 0;
  bool started = false;   // taken by a worker or by the caller
  bool answered = false;  // the answer (or the error) is in place
  std::string bytes;
  platform::PathKind path_kind = platform::PathKind::Missing;
  platform::PathFacts facts;
  std::exception_ptr error;
};

namespace {

// An answer this quick comes from a local file system: handing it over between threads costs
// more than asking. A local disk answers slowly now and then too (a page fault, the thread
// preempted), so one slow answer says nothing; a share answers slowly every time.
constexpr auto kQuickAnswer = std::chrono::microseconds(100);
constexpr int kQuickAnswersToTell = 16;
constexpr int kSlowAnswersToTell = 4;

}  // namespace

std::string QuestionsAhead::KeyOf(Kind kind, const std::string& path, std::size_t max_bytes) {
  std::string key(1, static_cast<char>(kind));
  key.append(std::to_string(max_bytes)).append(1, '|').append(path);
  return key;
}

QuestionsAhead::QuestionsAhead(platform::Platform& platform, std::size_t in_flight)
    : platform_(platform), in_flight_(std::max<std::size_t>(in_flight, 1)) {}

QuestionsAhead::~QuestionsAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    asked_.clear();
    not_taken_ = 0;
  }
  work_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void QuestionsAhead::Ask(Kind kind, const std::string& path, std::size_t max_bytes) {
  // The caller asks the platform itself when it comes to the question: nothing is built.
  if (answers_at_hand_) return;
  auto question = std::make_shared<Question>(kind, path, max_bytes);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    asked_[KeyOf(kind, path, max_bytes)].push_back(question);
    ++not_taken_;
    waiting_.push_back(std::move(question));
    AddWorkers();
    if (idle_workers_ == 0) return;
  }
  work_.notify_one();
}

std::size_t QuestionsAhead::Lookahead() const { return answers_at_hand_ ? 0 : 2 * in_flight_; }

void QuestionsAhead::AskReadFile(const std::string& path, std::size_t max_bytes) {
  Ask(Kind::ReadFile, path, max_bytes);
}

void QuestionsAhead::AskPathKind(const std::string& path) { Ask(Kind::PathKind, path); }

void QuestionsAhead::AskLookUpPath(const std::string& path) { Ask(Kind::LookUpPath, path); }

void QuestionsAhead::Answer(Question& question) {
  try {
    switch (question.kind) {
      case Kind::ReadFile:
        question.bytes = platform_.ReadFile(question.path, question.max_bytes);
        break;
      case Kind::PathKind:
        question.path_kind = platform_.GetPathKind(question.path);
        break;
      case Kind::LookUpPath:
        question.facts = platform_.LookUpPath(question.path);
        break;
    }
  } catch (...) {
    question.error = std::current_exception();
  }
}

void QuestionsAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_workers_;
    // Workers exist only for a slow file system, which never turns out quick later.
    work_.wait(lock, [this] { return stopping_ || (!waiting_.empty() && running_ < in_flight_); });
    --idle_workers_;
    if (stopping_) return;
    const auto question = std::move(waiting_.front());
    waiting_.pop_front();
    AnswerInFlight(lock, *question);
  }
}

void QuestionsAhead::AddWorkers() {
  // No worker until answers show the file system slow enough for threads to pay off: until
  // then the caller asks each question itself when it comes to it, and on a local disk no
  // thread is ever started.
  if (!slow_answers_) return;
  const std::size_t wanted = std::min(in_flight_, running_ + waiting_.size());
  while (workers_.size() < wanted) workers_.emplace_back([this] { Work(); });
}

void QuestionsAhead::AnswerInFlight(std::unique_lock<std::mutex>& lock, Question& question) {
  question.started = true;
  ++running_;
  lock.unlock();
  const auto start = std::chrono::steady_clock::now();
  Answer(question);
  const bool quick = std::chrono::steady_clock::now() - start < kQuickAnswer;
  lock.lock();
  // A file system that answers faster than threads hand answers over (a local disk) is asked
  // by the caller alone from then on; the answers are the same either way.
  if (!slow_answers_ && !answers_at_hand_) {
    if (!quick && ++slow_answers_told_ >= kSlowAnswersToTell) {
      slow_answers_ = true;
      AddWorkers();
    } else if (quick && ++quick_answers_ >= kQuickAnswersToTell) {
      answers_at_hand_ = true;
    }
  }
  question.answered = true;
  // Wake-ups only where someone waits: on a local disk an answer takes less time than a
  // wake-up, and needless ones would cost more than the questions.
  if (running_-- == in_flight_ && !waiting_.empty()) work_.notify_one();  // a place is free
  if (caller_waits_) answered_.notify_all();
}

std::shared_ptr<QuestionsAhead::Question> QuestionsAhead::Take(Kind kind, const std::string& path,
                                                               std::size_t max_bytes) {
  if (not_taken_ == 0) return nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = asked_.find(KeyOf(kind, path, max_bytes));
  if (found == asked_.end()) return nullptr;
  auto question = std::move(found->second.front());
  found->second.pop_front();
  --not_taken_;
  if (found->second.empty()) asked_.erase(found);
  for (;;) {
    if (question->answered) return question;
    if (!question->started && running_ < in_flight_) {
      // No worker has come to it yet: asking it here is sooner than waiting for one. It counts
      // as in flight like the workers' questions.
      waiting_.erase(std::find(waiting_.begin(), waiting_.end(), question));
      AnswerInFlight(lock, *question);
      return question;
    }
    caller_waits_ = true;
    answered_.wait(lock);
    caller_waits_ = false;
  }
}

void QuestionsAhead::Drop() {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_.clear();
  asked_.clear();
  not_taken_ = 0;
  caller_waits_ = true;
  answered_.wait(lock, [this] { return running_ == 0; });
  caller_waits_ = false;
}

std::string QuestionsAhead::ReadFile(const std::string& path, std::size_t max_bytes) {
  if (const auto question = Take(Kind::ReadFile, path, max_bytes)) {
    if (question->error) std::rethrow_exception(question->error);
    return std::move(question->bytes);
  }
  return platform_.ReadFile(path, max_bytes);
}

platform::PathKind QuestionsAhead::GetPathKind(const std::string& path) {
  if (const auto question = Take(Kind::PathKind, path)) {
    if (question->error) std::rethrow_exception(question->error);
    return question->path_kind;
  }
  return platform_.GetPathKind(path);
}

platform::PathFacts QuestionsAhead::LookUpPath(const std::string& path) {
  if (const auto question = Take(Kind::LookUpPath, path)) {
    if (question->error) std::rethrow_exception(question->error);
    return question->facts;
  }
  return platform_.LookUpPath(path);
}

void QuestionsAhead::WriteFile(const std::string& path, const std::string& bytes) {
  Drop();
  platform_.WriteFile(path, bytes);
}

void QuestionsAhead::AppendFile(const std::string& path, const std::string& bytes,
                                std::size_t rotate_at) {
  Drop();
  platform_.AppendFile(path, bytes, rotate_at);
}

void QuestionsAhead::SaveRegistry() {
  Drop();
  platform_.SaveRegistry();
}

std::unique_ptr<platform::Process> QuestionsAhead::StartProcess(
    const std::string& program, const std::vector<std::string>& arguments, int window_style) {
  Drop();
  return platform_.StartProcess(program, arguments, window_style);
}

std::unique_ptr<platform::Process> QuestionsAhead::StartProcessWithArgumentText(
    const std::string& program, const std::string& argument_text, int window_style) {
  Drop();
  return platform_.StartProcessWithArgumentText(program, argument_text, window_style);
}

std::vector<platform::DirectoryEntry> QuestionsAhead::ListDirectory(const std::string& pattern) {
  return platform_.ListDirectory(pattern);
}
platform::LocalTime QuestionsAhead::ModificationTime(const std::string& path) {
  return platform_.ModificationTime(path);
}
std::string QuestionsAhead::AnsiToUtf8(const std::string& ansi) {
  return platform_.AnsiToUtf8(ansi);
}
std::string QuestionsAhead::Utf8ToAnsi(const std::string& utf8) {
  return platform_.Utf8ToAnsi(utf8);
}
std::optional<std::string> QuestionsAhead::RegistryRead(platform::RegistryRoot root,
                                                        const std::string& key,
                                                        const std::string& name) {
  return platform_.RegistryRead(root, key, name);
}
std::optional<std::vector<platform::RegistryNamedValue>> QuestionsAhead::RegistryReadValues(
    platform::RegistryRoot root, const std::string& key) {
  return platform_.RegistryReadValues(root, key);
}
void QuestionsAhead::RegistryWrite(platform::RegistryRoot root, const std::string& key,
                                   const std::string& name, const std::string& value) {
  platform_.RegistryWrite(root, key, name, value);
}
void QuestionsAhead::RegistryWriteDefault(platform::RegistryRoot root, const std::string& key,
                                          const std::string& name, const std::string& value) {
  platform_.RegistryWriteDefault(root, key, name, value);
}
void QuestionsAhead::RegistryWriteDefaults(
    platform::RegistryRoot root, const std::string& key,
    const std::vector<platform::RegistryNamedValue>& values) {
  platform_.RegistryWriteDefaults(root, key, values);
}
std::optional<std::vector<std::string>> QuestionsAhead::RegistrySubKeys(platform::RegistryRoot root,
                                                                        const std::string& key) {
  return platform_.RegistrySubKeys(root, key);
}
bool QuestionsAhead::MayWriteMachineClasses() { return platform_.MayWriteMachineClasses(); }
void QuestionsAhead::Sleep(int milliseconds) { platform_.Sleep(milliseconds); }
std::int64_t QuestionsAhead::MonotonicMilliseconds() { return platform_.MonotonicMilliseconds(); }
platform::LocalTime QuestionsAhead::LocalNow() { return platform_.LocalNow(); }
void QuestionsAhead::PumpMessages() { platform_.PumpMessages(); }
platform::ModuleFacts QuestionsAhead::Module() { return platform_.Module(); }
std::string QuestionsAhead::ComputerName() { return platform_.ComputerName(); }
std::string QuestionsAhead::RegistrationToolPath() { return platform_.RegistrationToolPath(); }
void QuestionsAhead::MessageBox(const std::string& text, const std::string& title) {
  platform_.MessageBox(text, title);
}

}  // namespace zet
