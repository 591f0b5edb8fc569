#pragma once
// Results of store operations: a value or an error carrying a message for the
// user (Chinese texts of our own, or the system's wording for I/O failures).

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "model/result.h"

namespace store {

struct Error {
  std::string message;
  // The errno of a failure of the system (or of a refusal the file layer gives one), 0 when
  // the message is all there is.
  int code = 0;
};

// The error for an errno value, in the system's own wording.
Error sys_error(int err);
// The error for the current errno.
Error last_error();

template <class T>
class [[nodiscard]] Result : public model::ResultBase<T, Error> {
 public:
  using model::ResultBase<T, Error>::ResultBase;

  const Error& error() const& { return std::get<1>(this->v_); }
  Error&& error() && { return std::get<1>(std::move(this->v_)); }
  const std::string& message() const { return std::get<1>(this->v_).message; }
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : e_(std::move(error)) {}

  bool ok() const { return !e_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return *e_; }
  Error&& error() && { return std::move(*e_); }
  const std::string& message() const { return e_->message; }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

}  // namespace store
