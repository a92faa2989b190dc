#pragma once

// The locks FOLIAN and folian-admin take on a catalog's files, beside the bytes dbf_format.h and
// ntx_format.h describe. Each is a lock on one byte of the file, at an offset no file reaches:
// a lock past the end of a file is allowed, and no byte there is ever read or written.
//
//   OFFSET                    FILE             LOCK
//   4000000000000000h (2^62)  tables, indexes  holder: who may write the file
//   4000000000000001h         tables           pending: a writer waits for the readers to go
//   4000000000000002h         tables           write: a write under way (exclusive), or a
//                                              read of the table and its indexes (shared)
//
// Holder. Taken without waiting (a second holder is refused: "in use by another program"):
//   exclusive  by the one program that may write the file: FOLIAN on the catalog's table, both
//              its indexes and UTILITY.DBF from the opening of the catalog until the user leaves
//              it (let go while the F5 shell runs); folian-admin's writers (init, reindex,
//              repair) for their run; a pack's new files from their creation, so the names
//              they are renamed to never stand unheld.
//   shared     by FOLIAN on files it may not write (a read-only medium): it only reads them.
//   UTILITY.DBF's holder byte is also the folder's: FOLIAN takes it before the catalog's, so a
//   second FOLIAN in the same folder is refused there, whichever catalog it asks for, and never
//   reaches the files the first one holds.
//
// Pending and write (on a table; they stand for its indexes too, which are only ever written
// with it):
//   a writer   pending exclusive, then write exclusive, each waited for (up to kWriterWait, then
//              "is being read by another program"); both let go after the write's last byte.
//              While the writer holds pending, no new reader starts, so readers that follow one
//              another cannot keep a write waiting for ever. With no reader there, both bytes
//              are taken as one run of two in one call, and let go in one: the same locks the
//              two steps would take, the first of them had at once.
//   a reader   pending shared and write shared, each waited for (up to kReaderWait: a pack of a
//              large table takes seconds), then pending let go; write stays shared while it
//              reads the table and its indexes. Having it, the reader checks that the name still
//              names the file it locked (a pack renames new files into place) and opens it again
//              when it does not. Readers never take the holder byte: they read beside FOLIAN,
//              seeing the catalog as it stands between two of its writes. A second reader in
//              a program that holds write shared already takes it without the pending byte: a
//              writer waiting for the first reader would otherwise keep the second, and the
//              first waiting for the second (a backup for its check), waiting for ever.
//
// Why these offsets. Other xBase programs lock bytes of the same files to share them among
// themselves: record locks at a fixed base (10^9) plus the record's number or its offset, a lock
// of the whole table over the 10^9 bytes from that base, locks counted down from 7FFFFFFEh, an
// index lock at 10^9 in the index file: every one of them below 2^32. Some also lock in a 64-bit
// layout that starts at 7FFFFFFF00000001h. 2^62 is 2^30 times beyond the first and 2^62 below
// the second, so a lock of ours never meets one of theirs; a program that locks a file from an
// offset before ours to its end (l_len 0) has taken the whole file, and then ours is refused, as
// it should be. Those programs take no notice of our locks, nor FOLIAN of theirs: a program that
// ignores our locks is met by the comparison of the files before every write (table.h).
//
// How they are taken. Each is an open-file-description lock (fcntl F_OFD_SETLK): it belongs to
// one open of the file, not to the process, so a command FOLIAN runs inherits none, and closing
// another descriptor of the file lets go of nothing. Within one process all locks on one file
// (device and inode) are one: every open of it shares them through one descriptor the process
// keeps for the file, counted, and let go when the last lock is (posix_locks.h). So a process
// never refuses itself (a reopen in another order, a second Table on the same files, the closing
// of a pack's replaced files on a thread of their own), and the descriptor a table is mapped
// through never holds a lock: a mapping the system lets go of late (a killed process's, under a
// thread checker) cannot keep a lock standing.

#include <chrono>
#include <cstdint>

namespace folian::data::lock {

inline constexpr std::uint64_t kHolderByte = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kPendingByte = kHolderByte + 1;
inline constexpr std::uint64_t kWriteByte = kHolderByte + 2;

// How long a writer waits for the readers of a table to finish, and a reader for a write to end.
inline constexpr std::chrono::milliseconds kWriterWait{5000};
inline constexpr std::chrono::milliseconds kReaderWait{10000};
// The pause between two tries of a lock that is waited for.
inline constexpr std::chrono::milliseconds kRetryPause{2};

}  // namespace folian::data::lock
