#pragma once
// What kestro and kestro-cli say to the person who runs them, in one place:
// window titles, labels and the messages of the launch and of the export.
// The words, accents and spacing are the system's own; change none of them.

namespace kestro {

// --- The launch: titles, labels, the checks, the sort engine, the chaining --

// --- The export -------------------------------------------------------------

}  // namespace kestro
