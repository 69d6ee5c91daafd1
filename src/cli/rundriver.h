// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "runreport.h"

#include <cstdint>
#include <vector>

class MoveRun;
class Output;
class StoppableFileSystem;

namespace cli {

// The moves of a prepared run on this thread, as the window's run does them on its own:
// progress on stderr when it is a terminal, Ctrl+C and SIGTERM as Cancel, and the lists read
// back before its account. fs: the one the run was made with, whose copies a cancel stops;
// bytesBefore: see ProgressLine.
OrganizeReport driveRun(MoveRun &run, StoppableFileSystem &fs,
                        std::vector<std::uint64_t> bytesBefore = {});

// The account as the window words it (text), or as the "account" object (JSON).
void printAccount(const OrganizeReport &report, Output &out);
// The lines of the files the run skipped or that failed, each with its reason.
void printSkipsAndFailures(const OrganizeReport &report, Output &out);

// The exit status of a run that started.
int statusOf(const OrganizeReport &report);

} // namespace cli
