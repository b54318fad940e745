"""Encrypt with Quarnel and Decrypt with Quarnel in GNOME Files.

Files (Nautilus) loads this module through python3-nautilus. Both items
open the selected files in the Quarnel demo window: one file opens on its
file page, several make a batch. Decrypt is offered when every selected
file is a container.
"""

import subprocess

from gi.repository import GObject, Nautilus

CONTAINER_TYPE = "application/x-quarnel"


def _local_paths(files):
    """The selected files' paths, or none when any is not a local file."""
    paths = []
    for info in files:
        if info.get_uri_scheme() != "file" or info.is_directory():
            return []
        location = info.get_location()
        path = location.get_path() if location is not None else None
        if not path:
            return []
        paths.append(path)
    return paths


def _open_in_window(_item, paths):
    # The names go to the window as arguments, after "--", never through a
    # shell.
    subprocess.Popen(["quarneldemo", "--", *paths], start_new_session=True)


class QuarnelMenuProvider(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # Files 43 passes the files alone; earlier versions pass the
        # window first.
        files = args[-1]
        paths = _local_paths(files)
        if not paths:
            return []
        items = []
        encrypt = Nautilus.MenuItem(
            name="Quarnel::encrypt",
            label="Encrypt with Quarnel",
            tip="Open the selected files in the Quarnel demo window to encrypt them",
        )
        encrypt.connect("activate", _open_in_window, paths)
        items.append(encrypt)
        if all(info.is_mime_type(CONTAINER_TYPE) for info in files):
            decrypt = Nautilus.MenuItem(
                name="Quarnel::decrypt",
                label="Decrypt with Quarnel",
                tip="Open the selected containers in the Quarnel demo window to decrypt them",
            )
            decrypt.connect("activate", _open_in_window, paths)
            items.append(decrypt)
        return items
