// The kinds by magic number; asking the system for a path's file system is per system
// (file_system_kind_linux.cc, _macos.cc, _windows.cc).
#include "plimber/store/file_system_kind.h"

namespace plimber {

FileSystemKind file_system_kind_of_magic(unsigned long magic) {
  // The f_type values of linux/magic.h (and of file systems that are not listed there).
  switch (magic) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs, ntfs-3g, exfat-fuse, gvfs, rclone, ...)
    case 0x73757245:  // Coda
    case 0x5346414F:  // OpenAFS
    case 0x6B414653:  // kAFS
    case 0x01021997:  // 9p (virtual machine shares)
    case 0x00C36400:  // Ceph
    case 0x564C:      // NCP
    case 0x0BD00BD0:  // Lustre
    case 0x786F4256:  // VirtualBox shared folders
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
    case 0x13661366:  // OrangeFS
    case 0x47504653:  // GPFS
      return FileSystemKind::network;
    default:
      return FileSystemKind::local;
  }
}

}  // namespace plimber
