/*
 * Turns one PTP command container into a Reply: answer() reads the code, transaction id and
 * parameters, refuses codes that operations() does not list, then builds the data phase and the
 * response. Metadata is packed whole into DataPhase::head, while file contents are only named as a
 * range on disk for the caller to read. What the host sees depends on the mode, the faults and the
 * number of sessions opened; OpenSession alone changes that count. The storage is held by
 * reference and must outlive the responder.
 */
#include "mtp_responder.h"

#include <algorithm>

#include "ptp_codes.h"
#include "ptp_data.h"

namespace fake_android {

namespace {

constexpr uint16_t kFriendlyNameProp = 0xD402;
// Both the properties announced to the host and the walk order of object_prop_list(), which uses
// the result of prop_value() unchecked. A code added here needs a case there and, unless it is a
// string, one in prop_type().
const std::vector<uint16_t> kObjectProps = {prop::StorageID,      prop::ObjectFormat, prop::ProtectionStatus,
                                            prop::ObjectSize,     prop::ObjectFileName, prop::DateCreated,
                                            prop::DateModified,   prop::ParentObject, prop::Name};

std::string response(uint16_t code, uint32_t transaction, const std::vector<uint32_t>& params = {}) {
  PtpWriter payload;
  for (uint32_t param : params) payload.u32(param);
  return ptp_container(kResponse, code, transaction, payload.data());
}

// For answers held wholly in memory: length stays 0, so file_data() is false.
DataPhase dataset(uint16_t code, uint32_t transaction, const std::string& bytes) {
  DataPhase data;
  data.head = ptp_container(kData, code, transaction, bytes);
  return data;
}

// The default covers names and dates but also unknown codes, so callers have to reject those
// themselves.
uint16_t prop_type(uint16_t prop) {
  switch (prop) {
    case prop::StorageID:
    case prop::ParentObject: return datatype::Uint32;
    case prop::ObjectFormat:
    case prop::ProtectionStatus: return datatype::Uint16;
    case prop::ObjectSize: return datatype::Uint64;
    default: return datatype::String;
  }
}

}  // namespace

MtpResponder::MtpResponder(PhoneMode mode, const PhoneFaults& faults, const PhoneStorage& storage, PhoneIdentity identity)
    : mode_(mode), faults_(faults), storage_(storage), identity_(std::move(identity)) {}

// Used twice: device_info() announces this list and answer() refuses what is not in it, so an
// operation dropped by a fault disappears from both.
std::vector<uint16_t> MtpResponder::operations() const {
  std::vector<uint16_t> ops = {op::GetDeviceInfo,  op::OpenSession,      op::CloseSession,   op::GetStorageIDs,
                               op::GetStorageInfo, op::GetNumObjects,    op::GetObjectHandles, op::GetObjectInfo,
                               op::GetObject,      op::GetDevicePropDesc, op::GetDevicePropValue};
  if (!faults_.no_partial) ops.push_back(op::GetPartialObject);
  if (mode_ == PhoneMode::mtp) {
    for (uint16_t code : {op::GetObjectPropsSupported, op::GetObjectPropDesc, op::GetObjectPropValue,
                          op::GetObjectPropList, op::GetObjectReferences}) {
      ops.push_back(code);
    }
    if (!faults_.no_partial64) ops.push_back(op::GetPartialObject64);
  }
  return ops;
}

std::string MtpResponder::device_info() const {
  PtpWriter info;
  info.u16(100);
  if (mode_ == PhoneMode::mtp) {
    info.u32(6).u16(100).string("microsoft.com: 1.0; android.com: 1.0;");
  } else {
    info.u32(0).u16(0).string("");
  }
  info.u16(0).u16_array(operations());
  info.u16_array({0x4002, 0x4003, 0x4004, 0x4005});
  info.u16_array({kFriendlyNameProp});
  info.u16_array({});
  std::vector<uint16_t> formats = {format::Undefined, format::Association, format::Jpeg, format::Png, format::Gif};
  if (mode_ == PhoneMode::mtp) formats.insert(formats.end(), {format::Mp4, format::ThreeGp, format::QuickTime});
  info.u16_array(formats);
  info.string(identity_.manufacturer).string(identity_.model).string(identity_.version).string(identity_.serial);
  return info.data();
}

// sessions_ includes the current session: with locked=2 the first and second are locked and the
// third OpenSession unlocks the phone. A locked_sessions of 0 keeps it locked for good.
bool MtpResponder::locked() const {
  return faults_.locked && (faults_.locked_sessions == 0 || sessions_ <= faults_.locked_sessions);
}

// 0xFFFFFFFF is PTP's wildcard for all storages; with a single storage it selects the same objects
// as kStorageId.
bool MtpResponder::storage_shown(uint32_t id) const {
  return !locked() && (id == kStorageId || id == 0xFFFFFFFF);
}

std::string MtpResponder::storage_info() const {
  PtpWriter info;
  info.u16(0x0003).u16(0x0002).u16(0x0000);
  info.u64(128ull << 30).u64(64ull << 30).u32(0xFFFFFFFF);
  info.string("Внутренний общий накопитель").string("");
  return info.data();
}

std::string MtpResponder::object_info(const PhoneObject& object) const {
  PtpWriter info;
  info.u32(kStorageId).u16(object_format(object.name, object.is_folder)).u16(0);
  // This field has only 32 bits, so larger sizes are clamped to 0xFFFFFFFF; the ObjectSize
  // property carries the full 64-bit value.
  info.u32(static_cast<uint32_t>(std::min<uint64_t>(object.reported_size, 0xFFFFFFFF)));
  info.u16(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  info.u32(object.parent).u16(object.is_folder ? 0x0001 : 0x0000).u32(0).u32(0);
  // A UTF-16 name goes out in place of the ordinary one. prop_value() makes the same choice, so
  // both ways of listing an object agree.
  if (object.name_utf16) {
    info.utf16_string(*object.name_utf16);
  } else {
    info.string(object.name);
  }
  info.string(ptp_date(object.mtime)).string(ptp_date(object.mtime)).string("");
  return info.data();
}

// Returns the bare value, without code or type, because GetObjectPropValue sends it alone and
// object_prop_list() adds its own prefix. The type is set even when an unsupported code gives
// nullopt.
std::optional<std::string> MtpResponder::prop_value(const PhoneObject& object, uint16_t prop, uint16_t* type) const {
  PtpWriter value;
  *type = prop_type(prop);
  switch (prop) {
    case prop::StorageID: value.u32(kStorageId); break;
    case prop::ObjectFormat: value.u16(object_format(object.name, object.is_folder)); break;
    case prop::ProtectionStatus: value.u16(0); break;
    case prop::ObjectSize: value.u64(object.reported_size); break;
    case prop::ObjectFileName:
    case prop::Name:
      if (object.name_utf16) {
        value.utf16_string(*object.name_utf16);
      } else {
        value.string(object.name);
      }
      break;
    case prop::DateCreated:
    case prop::DateModified: value.string(ptp_date(object.mtime)); break;
    case prop::ParentObject: value.u32(object.parent); break;
    default: return std::nullopt;
  }
  return value.data();
}

// The element count goes in front but is known only after filtering, so the elements are gathered
// in a writer of their own. Two objects with all nine properties give a count of 18, with one
// property 2. A prop of 0xFFFFFFFF selects all; a code outside kObjectProps gives a count of 0.
std::string MtpResponder::object_prop_list(const std::vector<const PhoneObject*>& objects, uint32_t prop) const {
  PtpWriter list;
  uint32_t count = 0;
  PtpWriter elements;
  for (const PhoneObject* object : objects) {
    for (uint16_t code : kObjectProps) {
      if (prop != 0xFFFFFFFF && prop != code) continue;
      uint16_t type = 0;
      std::optional<std::string> value = prop_value(*object, code, &type);
      elements.u32(object->handle).u16(code).u16(type).bytes(*value);
      ++count;
    }
  }
  list.u32(count).bytes(elements.data());
  return list.data();
}

// The caller must pass at least the 12-byte header: the code is at offset 6, the transaction id at
// 8, and parameters follow from 12.
Reply MtpResponder::answer(const std::string& container) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(container.data());
  const uint16_t code = read_u16(bytes + 6);
  const uint32_t transaction = read_u32(bytes + 8);
  std::vector<uint32_t> params;
  // A command carries up to five parameters. Padding with zeros lets the cases below index
  // params[0] to params[4], a missing one reading as 0: a 16-byte container gives one sent value
  // and four zeros.
  for (size_t at = 12; at + 4 <= container.size() && params.size() < 5; at += 4) params.push_back(read_u32(bytes + at));
  params.resize(5, 0);
  Reply reply;
  // Keeps the data phase as it stands, so a case must fill reply.data before it calls ok().
  auto ok = [&](const std::vector<uint32_t>& response_params = {}) {
    reply.response = response(rc::OK, transaction, response_params);
    return reply;
  };
  // An error is answered without a data phase, so one already set is dropped.
  auto fail = [&](uint16_t result) {
    reply.data.reset();
    reply.response = response(result, transaction);
    return reply;
  };
  const std::vector<uint16_t> supported = operations();
  // Checked ahead of the switch, so that an operation removed by a fault or by PTP mode is refused
  // although it has a case below.
  if (std::find(supported.begin(), supported.end(), code) == supported.end()) return fail(rc::OperationNotSupported);

  switch (code) {
    case op::GetDeviceInfo:
      reply.data = dataset(code, transaction, device_info());
      return ok();
    case op::OpenSession:
      // CloseSession does not count down, so a phone with locked=N unlocks as the host keeps
      // opening sessions.
      ++sessions_;
      return ok();
    case op::CloseSession: return ok();
    case op::GetStorageIDs: {
      std::vector<uint32_t> ids;
      // A locked phone still answers OK with an empty list; only requests for a particular storage
      // or object fail.
      if (!locked()) ids.push_back(kStorageId);
      reply.data = dataset(code, transaction, PtpWriter().u32_array(ids).data());
      return ok();
    }
    case op::GetStorageInfo:
      if (locked() || params[0] != kStorageId) return fail(rc::InvalidStorageID);
      reply.data = dataset(code, transaction, storage_info());
      return ok();
    case op::GetNumObjects:
    case op::GetObjectHandles: {
      if (!storage_shown(params[0])) return fail(rc::InvalidStorageID);
      // params[2] is the folder to list: 0 means every object on the phone, kRootParent the top
      // level, and anything else must be a known handle.
      if (params[2] != 0 && params[2] != kRootParent && !storage_.find(params[2])) return fail(rc::InvalidObjectHandle);
      std::vector<uint32_t> handles;
      for (uint32_t handle : storage_.children(params[2])) {
        const PhoneObject* object = storage_.find(handle);
        if (params[1] == 0 || object_format(object->name, object->is_folder) == params[1]) handles.push_back(handle);
      }
      if (code == op::GetNumObjects) return ok({static_cast<uint32_t>(handles.size())});
      reply.data = dataset(code, transaction, PtpWriter().u32_array(handles).data());
      return ok();
    }
    case op::GetObjectInfo: {
      const PhoneObject* object = storage_.find(params[0]);
      if (!object || locked()) return fail(rc::InvalidObjectHandle);
      reply.data = dataset(code, transaction, object_info(*object));
      return ok();
    }
    case op::GetObject:
    case op::GetPartialObject:
    case op::GetPartialObject64: {
      const PhoneObject* object = storage_.find(params[0]);
      if (!object || object->is_folder || locked()) return fail(rc::InvalidObjectHandle);
      uint64_t offset = 0;
      // GetObject sends the whole file. The real size counts here, not the reported one, so a size
      // directive changes the listings but not the bytes served.
      uint64_t length = object->real_size;
      if (code == op::GetPartialObject) {
        offset = params[1];
        length = params[2];
      } else if (code == op::GetPartialObject64) {
        // The offset arrives as a low and a high word: 5 GiB is 0x40000000 and 1.
        offset = params[1] | static_cast<uint64_t>(params[2]) << 32;
        length = params[3];
      }
      // An offset equal to the size is accepted and yields no bytes. The check also keeps the
      // subtraction below from wrapping. For a 1500000-byte file, offset 1048576 and a request of
      // 1048576, the length becomes 451424.
      if (offset > object->real_size) return fail(rc::InvalidParameter);
      length = std::min(length, object->real_size - offset);
      DataPhase data;
      data.head = ptp_container(kData, code, transaction, "");
      // The container was made with an empty payload, so its length field is rewritten here to
      // cover the file bytes, low byte first. A length of 451424 gives 451436, or 0x06E36C, stored
      // as 6C E3 06 00. Totals that do not fit in 32 bits become four FF bytes.
      const uint64_t total = 12 + length;
      data.head[0] = static_cast<char>(total > 0xFFFFFFFF ? 0xFF : total & 0xFF);
      for (int i = 1; i < 4; ++i) data.head[i] = static_cast<char>(total > 0xFFFFFFFF ? 0xFF : (total >> (8 * i)) & 0xFF);
      data.file = object->file;
      data.offset = offset;
      data.length = length;
      reply.data = data;
      if (code == op::GetObject) return ok();
      // Partial reads also tell the host how many bytes really follow, which near the end of the
      // file is fewer than it asked for.
      return ok({static_cast<uint32_t>(length)});
    }
    case op::GetDevicePropDesc:
    case op::GetDevicePropValue: {
      if (params[0] != kFriendlyNameProp) return fail(rc::DevicePropNotSupported);
      PtpWriter value;
      if (code == op::GetDevicePropDesc) {
        value.u16(kFriendlyNameProp).u16(datatype::String).u8(0).string(identity_.model).string(identity_.model).u8(0);
      } else {
        value.string(identity_.model);
      }
      reply.data = dataset(code, transaction, value.data());
      return ok();
    }
    case op::GetObjectPropsSupported:
      reply.data = dataset(code, transaction, PtpWriter().u16_array(kObjectProps).data());
      return ok();
    case op::GetObjectPropDesc: {
      const uint16_t prop = static_cast<uint16_t>(params[0]);
      // Must come before prop_type(), which would call an unknown code a string.
      if (std::find(kObjectProps.begin(), kObjectProps.end(), prop) == kObjectProps.end()) {
        return fail(rc::InvalidObjectPropCode);
      }
      PtpWriter desc;
      const uint16_t type = prop_type(prop);
      desc.u16(prop).u16(type).u8(0);
      // The default value must be as wide as the declared type, or the host would misread the
      // fields after it. Exactly one of these four lines applies.
      if (type == datatype::Uint16) desc.u16(0);
      if (type == datatype::Uint32) desc.u32(0);
      if (type == datatype::Uint64) desc.u64(0);
      if (type == datatype::String) desc.string("");
      desc.u32(0).u8(0);
      reply.data = dataset(code, transaction, desc.data());
      return ok();
    }
    case op::GetObjectPropValue: {
      const PhoneObject* object = storage_.find(params[0]);
      if (!object || locked()) return fail(rc::InvalidObjectHandle);
      uint16_t type = 0;
      std::optional<std::string> value = prop_value(*object, static_cast<uint16_t>(params[1]), &type);
      if (!value) return fail(rc::InvalidObjectPropCode);
      reply.data = dataset(code, transaction, *value);
      return ok();
    }
    case op::GetObjectPropList: {
      if (locked()) return fail(rc::InvalidObjectHandle);
      std::vector<const PhoneObject*> objects;
      const uint32_t handle = params[0];
      const uint32_t depth = params[4];
      if (depth == 0) {
        const PhoneObject* object = storage_.find(handle);
        if (!object) return fail(rc::InvalidObjectHandle);
        objects.push_back(object);
      } else {
        // Translates the host's values for children(), where 0 means every object and kRootParent
        // the top level. Handle 0 at depth 1 lists the top level; handle 0 at depth 0xFFFFFFFF
        // lists the whole phone.
        const uint32_t parent = depth == 0xFFFFFFFF && (handle == 0 || handle == 0xFFFFFFFF) ? 0
                                : handle == 0 ? kRootParent
                                              : handle;
        for (uint32_t child : storage_.children(parent)) objects.push_back(storage_.find(child));
      }
      reply.data = dataset(code, transaction, object_prop_list(objects, params[2]));
      return ok();
    }
    case op::GetObjectReferences:
      reply.data = dataset(code, transaction, PtpWriter().u32_array({}).data());
      return ok();
  }
  // Reached only by a code that operations() lists but that has no case above.
  return fail(rc::OperationNotSupported);
}

}  // namespace fake_android
