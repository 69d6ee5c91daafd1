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

// The moves of a prepared run, as the window's run does them: on a thread of their own while
// this one draws the progress on stderr when it is a terminal ("waiting for the disk (12 s)"
// when the run makes no headway) and takes Ctrl+C and SIGTERM as Cancel; the lists read back
// before its account. fs: the one the run was made with, whose copies a cancel stops;
// bytesBefore: see ProgressLine.
//
// A Cancel while the run waits for a disk that stopped answering leaves the run to its thread
// (RunMonitor::abandon()): the account says so (OrganizeReport::abandoned), and the command
// must end with exitStatus(), which ends the program at once.
OrganizeReport driveRun(MoveRun &run, StoppableFileSystem &fs,
                        std::vector<std::uint64_t> bytesBefore = {});

// The account as the window words it (text), or as the "account" object (JSON).
void printAccount(const OrganizeReport &report, Output &out);
// The lines of the files the run skipped or that failed, each with its reason.
void printSkipsAndFailures(const OrganizeReport &report, Output &out);

// The exit status of a run that started.
int statusOf(const OrganizeReport &report);
// The same, as the command's last step: for a run left to its stuck thread the program ends
// here, as a killed one would (the system drops the journal's lock, and the run is offered to
// be settled), without taking down the objects that thread still holds under it.
int exitStatus(const OrganizeReport &report, Output &out);

} // namespace cli
