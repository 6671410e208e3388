#pragma once

// File-system questions asked ahead: a decorator of the platform port for a caller that walks
// through many reads in an order it knows beforehand. The caller says what it will ask
// (AskReadFile, AskPathKind, AskLookUpPath); a bounded set of worker threads asks the platform
// meanwhile, in that order. When the caller then asks the same question through this platform,
// it gets the answer worked out ahead (an exception as it was thrown), or, for a question no
// worker has started yet, asks it itself at once. A question not asked ahead is passed on.
// The workers start only once the first answers show a slow file system (a share): on a local
// disk asking is quicker than handing an answer over between threads, so the caller asks.
//
// Every other operation is passed on, on the calling thread. A write, a process start and a
// registry save (the end of a unit of work) first drop every answer asked for before them,
// since what they change may change the answers; they wait for the questions in flight, so
// that no worker reads while they run. Workers only ever call the platform's read-only
// file-system questions, never anything else.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ports/platform.h"

namespace zet {

class QuestionsAhead : public platform::Platform {
 public:
  // At most `in_flight` questions (at least one) are asked of `platform` at once, by worker
  // threads of this object, started when there is work for them, or by the caller.
  QuestionsAhead(platform::Platform& platform, std::size_t in_flight);
  // Drops the answers not taken and waits for the questions in flight.
  ~QuestionsAhead() override;
  QuestionsAhead(const QuestionsAhead&) = delete;
  QuestionsAhead& operator=(const QuestionsAhead&) = delete;

  // How many questions are worth asking ahead of the one the caller takes next: twice the
  // questions in flight, none once the file system has shown that it answers at once (asking
  // ahead would only cost the caller).
  std::size_t Lookahead() const;

  void AskReadFile(const std::string& path, std::size_t max_bytes);
  void AskPathKind(const std::string& path);
  void AskLookUpPath(const std::string& path);

  // Answered from the questions asked ahead where there is one, each answer taken once.
  std::string ReadFile(const std::string& path, std::size_t max_bytes) override;
  platform::PathKind GetPathKind(const std::string& path) override;
  platform::PathFacts LookUpPath(const std::string& path) override;

  // Drop the answers asked for before them first.
  void WriteFile(const std::string& path, const std::string& bytes) override;
  void AppendFile(const std::string& path, const std::string& bytes,
                  std::size_t rotate_at) override;
  void SaveRegistry() override;
  std::unique_ptr<platform::Process> StartProcess(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  int window_style) override;
  std::unique_ptr<platform::Process> StartProcessWithArgumentText(const std::string& program,
                                                                  const std::string& argument_text,
                                                                  int window_style) override;

  // Passed on as they are.
  std::vector<platform::DirectoryEntry> ListDirectory(const std::string& pattern) override;
  platform::LocalTime ModificationTime(const std::string& path) override;
  std::string AnsiToUtf8(const std::string& ansi) override;
  std::string Utf8ToAnsi(const std::string& utf8) override;
  std::optional<std::string> RegistryRead(platform::RegistryRoot root, const std::string& key,
                                          const std::string& name) override;
  std::optional<std::vector<platform::RegistryNamedValue>> RegistryReadValues(
      platform::RegistryRoot root, const std::string& key) override;
  void RegistryWrite(platform::RegistryRoot root, const std::string& key, const std::string& name,
                     const std::string& value) override;
  void RegistryWriteDefault(platform::RegistryRoot root, const std::string& key,
                            const std::string& name, const std::string& value) override;
  void RegistryWriteDefaults(platform::RegistryRoot root, const std::string& key,
                             const std::vector<platform::RegistryNamedValue>& values) override;
  std::optional<std::vector<std::string>> RegistrySubKeys(platform::RegistryRoot root,
                                                          const std::string& key) override;
  bool MayWriteMachineClasses() override;
  void Sleep(int milliseconds) override;
  std::int64_t MonotonicMilliseconds() override;
  platform::LocalTime LocalNow() override;
  void PumpMessages() override;
  platform::ModuleFacts Module() override;
  std::string ComputerName() override;
  std::string RegistrationToolPath() override;
  void MessageBox(const std::string& text, const std::string& title) override;

 private:
  struct Question;
  enum class Kind : char;
  static std::string KeyOf(Kind kind, const std::string& path, std::size_t max_bytes);
  // Records the question for a worker or the caller, unless the file system answers at once.
  void Ask(Kind kind, const std::string& path, std::size_t max_bytes = 0);
  // The question asked ahead with this key, answered; null when there is none.
  std::shared_ptr<Question> Take(Kind kind, const std::string& path, std::size_t max_bytes = 0);
  void Answer(Question& question);
  // Answers the question (taken from the waiting ones) as one of those in flight, the lock
  // released meanwhile.
  void AnswerInFlight(std::unique_lock<std::mutex>& lock, Question& question);
  // Starts the workers there is work for, under the lock.
  void AddWorkers();
  void Drop();
  void Work();

  platform::Platform& platform_;
  std::size_t in_flight_;
  std::mutex mutex_;
  std::condition_variable work_;      // a question waits for a worker, or the workers stop
  std::condition_variable answered_;  // a worker answered a question
  std::deque<std::shared_ptr<Question>> waiting_;  // not started yet, in the order asked
  // Asked and not taken yet, by question; the same question asked twice is answered twice.
  std::unordered_map<std::string, std::deque<std::shared_ptr<Question>>> asked_;
  std::size_t running_ = 0;  // questions being answered, by the workers or the caller
  bool stopping_ = false;
  bool caller_waits_ = false;     // the caller waits for an answer
  std::size_t idle_workers_ = 0;  // workers waiting for a question
  int quick_answers_ = 0;         // before the file system's speed is told
  int slow_answers_told_ = 0;     // likewise
  bool slow_answers_ = false;     // a slow file system: as many workers as questions in flight
  // The file system answers at once: no questions ahead from then on. Read without the lock
  // where a question is asked, so that asking costs nothing then.
  std::atomic<bool> answers_at_hand_{false};
  // Questions asked and not taken yet (those in asked_): none, and the caller's questions go
  // straight to the platform.
  std::atomic<std::size_t> not_taken_{0};
  std::vector<std::thread> workers_;
};

}  // namespace zet
