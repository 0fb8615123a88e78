// The runner: the one way either program starts outside programs, reads what they print and
// stops them. Its parts, for a caller that uses several of them:
//
//   command.h           Command, CommandResult, the start and time-out failures, command_text
//   child_process.h     ChildProcess: one started child (spawn options, pipes, waiting, signals)
//   text_command.h      run_text_command: collect-all with an optional time limit
//   streaming_command.h run_streaming_command(_threaded): line by line with a cancel flag
//   output_lines.h      read_output_lines: each stream's lines on reader threads, to their end
//   stop_process.h      stop_process: SIGTERM, 3 s, SIGKILL
//   command_error.h     command_error, summary_text: a failed run as a user message
//   line_splitter.h     LineSplitter: bytes into lines, UTF-8 repaired
//   output_readers.h    OutputReaders: the reader threads and their queue
#pragma once

#include "plimber/runner/child_process.h"
#include "plimber/runner/command.h"
#include "plimber/runner/command_error.h"
#include "plimber/runner/output_lines.h"
#include "plimber/runner/stop_process.h"
#include "plimber/runner/streaming_command.h"
#include "plimber/runner/text_command.h"
