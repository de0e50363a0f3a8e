#pragma once
// The cores talk to the person from the thread that runs a launch, an export
// or an installation; every such call is carried over to the window's own
// thread.
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>
#include <utility>

namespace pmsi::qt {

// Runs f on context's thread and waits for it (dialogs, focus): the run
// goes on only once the person has answered.
template <class F>
auto blocking_on(QObject* context, F f) -> decltype(f()) {
  using R = decltype(f());
  if (QThread::currentThread() == context->thread()) return f();
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(context, std::move(f), Qt::BlockingQueuedConnection);
  } else {
    R result{};
    QMetaObject::invokeMethod(
        context, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

// Runs f on context's thread without waiting (status, progress, pointer);
// calls made in order arrive in order.
template <class F>
void queued_on(QObject* context, F f) {
  if (QThread::currentThread() == context->thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

}  // namespace pmsi::qt
