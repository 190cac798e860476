#pragma once

#include <QString>

// What stands at a path, as the technician reads it in a reason ("不是普通文件，而是一个文件夹",
// "不是串口设备，而是一个管道（FIFO）"): written once for the files the tool reads and the devices
// it opens.
namespace filekind {

QString folder();  // "一个文件夹"
QString special(); // what the platform can tell no more of: "一个特殊文件"
// The kind told by a POSIX file mode (st_mode): folder, FIFO, character or block device,
// socket, regular file; anything else is special. Where there are no such modes, special.
QString ofMode(unsigned mode);

} // namespace filekind
