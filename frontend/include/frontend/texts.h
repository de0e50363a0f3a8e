#pragma once
// What kestro and kestro-cli say to the person who runs them, in one place:
// window titles, labels and the messages of the launch and of the export.
// The words, accents and spacing are the system's own; change none of them.

namespace kestro {

// --- The launch: titles, labels, the checks, the sort engine, the chaining --

// Before the reason of a fault of the program itself, which ends a launch or
// an export (with the title kTitle and the stop icon).
inline constexpr char kInternalError[] = "Erreur interne : ";

// --- The export -------------------------------------------------------------

}  // namespace kestro
