// ld3ds.h -- the 3DS scene reader, and the engine's own raw mesh and object
// file readers: they fill engine scenes with objects, their hierarchy and
// pivots, a camera, and the keyframe tracks of the camera and the objects.
//
// Every reader goes through stream_current. A file form takes a file name; a
// memory form (_mem) takes the data and its length, selects memory streams,
// calls the file form with a stream_block in place of the name, and selects
// file streams again. Results: 0 success, 1 failure, or a null pointer.
//
// Any file may be damaged. Every chunk is checked against its parent's end
// and the data's end, every count and index against the data before it is
// used; a load that meets a damaged piece fails. Partial loads are not rolled
// back: objects added before a failure stay in the scene.
//
// The camera and track loaders tell a camera or track that is absent from one
// that is there but cannot be read: both fail, and the second leaves the
// reason in ld3ds_status, naming the camera or object and the chunk.
//
// Units: coordinates x 256 (engine units), mapping coordinates x 65536,
// degrees x 1024/360 and radians x 512/pi into angle units (1/1024 turn).
#pragma once

#include <cstdint>

#include "engine/r3d.h"

// 3DS chunk IDs the reader uses.
constexpr uint16_t LD3DS_MAIN = 0x4D4D;
constexpr uint16_t LD3DS_EDITOR = 0x3D3D;
constexpr uint16_t LD3DS_OBJECT = 0x4000;
constexpr uint16_t LD3DS_MESH = 0x4100;
constexpr uint16_t LD3DS_VERTICES = 0x4110;
constexpr uint16_t LD3DS_FACES = 0x4120;
constexpr uint16_t LD3DS_MATERIAL_GROUP = 0x4130;
constexpr uint16_t LD3DS_MAPPING = 0x4140;
constexpr uint16_t LD3DS_MESH_MATRIX = 0x4160;
constexpr uint16_t LD3DS_CAMERA = 0x4700;
constexpr uint16_t LD3DS_KEYFRAMER = 0xB000;
constexpr uint16_t LD3DS_KF_HEADER = 0xB00A;
constexpr uint16_t LD3DS_SEGMENT = 0xB008;
constexpr uint16_t LD3DS_OBJECT_NODE = 0xB002;
constexpr uint16_t LD3DS_CAMERA_NODE = 0xB003;
constexpr uint16_t LD3DS_TARGET_NODE = 0xB004;
constexpr uint16_t LD3DS_NODE_HEADER = 0xB010;
constexpr uint16_t LD3DS_INSTANCE = 0xB011;
constexpr uint16_t LD3DS_PIVOT = 0xB013;
constexpr uint16_t LD3DS_POSITION_TRACK = 0xB020;
constexpr uint16_t LD3DS_ROTATION_TRACK = 0xB021;
constexpr uint16_t LD3DS_ROLL_TRACK = 0xB024;

constexpr int32_t LD3DS_HEADER = 6;  // chunk header: 16-bit ID, 32-bit length (which counts the header)

// Why the last camera or track load failed on something that is there but
// cannot be read, as "object Box: rotation track B021 at byte 1234: too many
// keys (40000, at most 32767)": the camera or object, the chunk, the fault.
// Empty after a success and after a failure by absence (no such camera,
// node or track, or no keyframer).
// The object readers (ld3ds_read_objects, r3d_read_object_file,
// r3d_load_mesh) say why they refused a file, absence included ("main chunk:
// no keyframer ..."), or why they found nothing in it ("its object count is
// 0"); empty when they loaded something. A caller that tries them in turn can
// so tell a user what each made of the file. Single-threaded, like
// stream_current.
constexpr int32_t LD3DS_STATUS_SIZE = 160;
extern char ld3ds_status[LD3DS_STATUS_SIZE];

// Track kinds of ld3ds_read_track.
constexpr int32_t LD3DS_CAMERA_POSITION = 0;  // r3d_key_pos
constexpr int32_t LD3DS_CAMERA_ROLL = 1;      // r3d_key_scalar
constexpr int32_t LD3DS_CAMERA_TARGET = 2;    // r3d_key_pos
constexpr int32_t LD3DS_OBJECT_POSITION = 3;  // r3d_key_pos
constexpr int32_t LD3DS_OBJECT_ROTATION = 4;  // r3d_key_rot

// Loaders.
int32_t r3d_load_objects(const void *name, r3d_scene *s);  // 3DS, else the object file
int32_t r3d_load_objects_mem(const void *data, uint32_t length, r3d_scene *s);
int32_t ld3ds_read_objects(const void *name, r3d_scene *s);
int32_t r3d_read_object_file(const void *name, r3d_scene *s);
// Camera n (1 = the first) into the scene's camera position, target, roll and
// name. When the file has fewer cameras the scene is freed (r3d_scene_free)
// and must be initialised again.
int32_t r3d_load_camera(const void *name, int32_t n, r3d_scene *s);
int32_t r3d_load_camera_mem(const void *data, uint32_t length, int32_t n, r3d_scene *s);
// The camera's three tracks and the segment into the scene's track fields;
// they are left as they were on failure. A track without keys counts as
// none; a key count above 32767 ("too many keys") is a damaged track.
int32_t r3d_load_camera_tracks(const void *name, const char *camera, r3d_scene *tracks);
int32_t r3d_load_camera_tracks_mem(const void *data, uint32_t length, const char *camera,
                                   r3d_scene *tracks);
// An object's position and rotation tracks into the node's track fields;
// left as they were on failure.
int32_t r3d_load_object_tracks(const void *name, const char *object, r3d_node *node);
int32_t r3d_load_object_tracks_mem(const void *data, uint32_t length, const char *object,
                                   r3d_node *node);
// The position and rotation tracks of every node's object, the file indexed
// once; a node whose tracks are absent keeps none. 1 without a keyframer,
// and at the first track that is there but cannot be read (ld3ds_status).
int32_t r3d_load_node_tracks(const void *name, r3d_scene *s);
// Camera tracks under the scene's camera name, then the tracks of every node's
// object (a node without tracks is no failure; a damaged track is).
int32_t r3d_load_tracks(const void *name, r3d_scene *s);
int32_t r3d_load_tracks_mem(const void *data, uint32_t length, r3d_scene *s);
// A raw mesh as a finished object in no list, without a name.
r3d_object *r3d_load_mesh(const void *name);
r3d_object *r3d_load_mesh_mem(const void *data, uint32_t length);

// The pieces, on an open stream handle. Searches start where the stream is
// and end at budget bytes from there or at the end of the data, whichever
// comes first.
// Length of the chunk found (stream just after its header), or 0.
int32_t ld3ds_find_chunk(void *stream, uint16_t id, int32_t budget);
// Length if the next chunk has that ID (stream after the header), else 0.
int32_t ld3ds_read_header(void *stream, uint16_t id);
// Reads a name ending at a zero, tab, line feed, carriage return (put back)
// or the end of the data; stores at most maximum bytes, so a name of maximum
// length or longer has no terminating zero.
void ld3ds_read_string(void *stream, char *buffer, int32_t maximum);
// The same for a name inside a chunk: it also ends at end (the chunk's end,
// a stream position), so that a name written without its zero does not run
// on into the bytes of the next chunk.
void ld3ds_read_name(void *stream, char *buffer, int32_t maximum, int32_t end);
// The key array of the named node's track of that kind (newly allocated), or
// null; the stream is where it was.
void *ld3ds_read_track(void *stream, const char *node, int32_t *flags, int32_t *count, int32_t kind,
                       int32_t budget);
// Bytes left in the chunk that starts at start and has that length.
int32_t ld3ds_remaining(void *stream, int32_t start, int32_t length);
