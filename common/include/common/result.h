#pragma once
// Result<T>: a value or an error. Library code reports failures this way;
// only programs print, exit or show messages.
#include <string>
#include <utility>
#include <variant>

namespace pmsi {

// What went wrong, in words a message can quote. A failure of a system call
// also keeps the system's code (errno here, GetLastError() on Windows), and
// its message is then the French reason alone ("permission refusée"): the
// caller names the file and the action ("Impossible de créer X : " + message).
struct Error {
  std::string message;
  int system_code = 0;

  static Error system(int code);
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T v) : v_(std::move(v)) {}
  Result(Error e) : v_(std::move(e)) {}

  explicit operator bool() const { return v_.index() == 0; }
  bool ok() const { return v_.index() == 0; }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const std::string& error() const { return std::get<1>(v_).message; }
  const Error& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Outcome of an operation that produces nothing.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : error_(std::move(e)), failed_(true) {}
  static Status success() { return {}; }
  explicit operator bool() const { return !failed_; }
  bool ok() const { return !failed_; }
  const std::string& error() const { return error_.message; }
  const Error& failure() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace pmsi
