/* lib3ds_read.c -- velmora7-lib3ds-read FILE...: reads each 3DS file with
 * Debian's lib3ds (meshes, cameras, keyframer nodes and their tracks) and
 * prints what it found, "FILE meshes M cameras C nodes N". The reference the
 * engine's own 3DS load is timed against: a whole process, start-up included,
 * as a user would run a program that reads a scene. */
#include <stdio.h>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

/* Nodes are a tree in lib3ds: children hang under their parent. */
static long count_nodes(const Lib3dsNode *n) {
    long count = 0;
    for (; n; n = n->next) count += 1 + count_nodes(n->childs);
    return count;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fputs("usage: velmora7-lib3ds-read FILE...\n", stderr);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; i++) {
        Lib3dsFile *f = lib3ds_file_load(argv[i]);
        if (!f) {
            fprintf(stderr, "velmora7-lib3ds-read: %s: not read\n", argv[i]);
            status = 1;
            continue;
        }
        long meshes = 0, cameras = 0;
        for (const Lib3dsMesh *m = f->meshes; m; m = m->next) meshes++;
        for (const Lib3dsCamera *c = f->cameras; c; c = c->next) cameras++;
        printf("%s meshes %ld cameras %ld nodes %ld\n", argv[i], meshes, cameras, count_nodes(f->nodes));
        lib3ds_file_free(f);
    }
    return status;
}
