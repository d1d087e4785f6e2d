// The front end's side of the progress window "KestraneBar": start it with a
// number, a title and a message, and close it again by its title.
#pragma once

#include <QString>
#include <functional>

namespace tobrin {

// The local socket a progress window with this title listens on. It carries
// the user id, so two users' windows never meet.
QString ProgressServerName(const QString& title);

// Closes any progress window with `title`, then starts `program` with the
// number, the title and the message, without waiting. A missing program
// shows nothing and changes nothing else.
void ShowProgress(const QString& program, int number, const QString& title,
                  const QString& message);

// Asks the progress window with `title` to close and waits until it has.
void CloseProgress(const QString& title);

// Called while CloseProgress waits for a window that is still starting, so
// the caller's own window keeps painting.
void SetProgressPump(std::function<void()> pump);

}  // namespace tobrin
