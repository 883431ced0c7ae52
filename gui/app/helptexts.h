#pragma once
// The help's own texts: what each command and each dialog's options do, in a few sentences, and
// a name for the commands that have only a key.

namespace quelfin {

// The explanation of command id (UTF-8, paragraphs separated by an empty line), or nullptr.
const char* helpDetails(int id);
// A name for a command reached only by its key ("タイトルを元に戻す"), or nullptr.
const char* keyCommandName(int id);

}  // namespace quelfin
