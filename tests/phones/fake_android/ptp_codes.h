// The PTP and MTP numbers the emulated phone speaks: container types, operations, responses,
// object formats, object properties and data types, as the clients send and expect them.
#pragma once

#include <cstdint>

namespace fake_android {

enum ContainerType : uint16_t { kCommand = 1, kData = 2, kResponse = 3, kEvent = 4 };

namespace op {
constexpr uint16_t GetDeviceInfo = 0x1001, OpenSession = 0x1002, CloseSession = 0x1003, GetStorageIDs = 0x1004,
                   GetStorageInfo = 0x1005, GetNumObjects = 0x1006, GetObjectHandles = 0x1007,
                   GetObjectInfo = 0x1008, GetObject = 0x1009, GetThumb = 0x100A, GetDevicePropDesc = 0x1014,
                   GetDevicePropValue = 0x1015, GetPartialObject = 0x101B;
constexpr uint16_t GetObjectPropsSupported = 0x9801, GetObjectPropDesc = 0x9802, GetObjectPropValue = 0x9803,
                   GetObjectPropList = 0x9805, GetObjectReferences = 0x9810;
constexpr uint16_t GetPartialObject64 = 0x95C1;
}  // namespace op

namespace rc {
constexpr uint16_t OK = 0x2001, GeneralError = 0x2002, OperationNotSupported = 0x2005,
                   InvalidStorageID = 0x2008, InvalidObjectHandle = 0x2009, DevicePropNotSupported = 0x200A,
                   InvalidParameter = 0x201D, InvalidObjectPropCode = 0xA801;
}  // namespace rc

namespace format {
constexpr uint16_t Undefined = 0x3000, Association = 0x3001, QuickTime = 0x300D, Jpeg = 0x3801, Gif = 0x3807,
                   Png = 0x380B, Mp4 = 0xB982, ThreeGp = 0xB984;
}  // namespace format

namespace prop {
constexpr uint16_t StorageID = 0xDC01, ObjectFormat = 0xDC02, ProtectionStatus = 0xDC03, ObjectSize = 0xDC04,
                   ObjectFileName = 0xDC07, DateCreated = 0xDC08, DateModified = 0xDC09, ParentObject = 0xDC0B,
                   Name = 0xDC44;
}  // namespace prop

namespace datatype {
constexpr uint16_t Uint16 = 0x0004, Uint32 = 0x0006, Uint64 = 0x0008, String = 0xFFFF;
}  // namespace datatype

constexpr uint32_t kStorageId = 0x00010001;
constexpr uint32_t kRootParent = 0xFFFFFFFF;  // GetObjectHandles: the storage's top level

}  // namespace fake_android
