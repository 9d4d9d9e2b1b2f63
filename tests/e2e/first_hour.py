#!/usr/bin/python3
"""A new user's first hour with the installed program, one step per test, through the
accessibility tree only. Each step starts the program on the scenario's home folder as the
previous step left it, and checks what it did on the throwaway server with the mariadb client.

    first_hour.py <step>      (ctest runs the steps in chains; see CMakeLists.txt)
"""

import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from driver import *  # noqa: E402,F401,F403 (the driver's helpers are this file's vocabulary)


def chain_named(name):
    """A name on the shared server of the chain of steps this one belongs to (TAVRIN_E2E_CHAIN):
    chains run at the same time, and each drops and makes its own databases and account only."""
    chain = os.environ.get("TAVRIN_E2E_CHAIN")
    return f"{name}_{chain}" if chain else name


CONNECTION = "First hour"
WRONG = "Wrong password"
SHOP = chain_named("e2e_shop")
STOCK = chain_named("e2e_stock")  # a second copy, which the dump step drops and restores

# The fixture database: a few tables with a primary key and some rows.
SHOP_SQL = """
DROP DATABASE IF EXISTS `{db}`;
CREATE DATABASE `{db}` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE `{db}`;
CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(60) NOT NULL, city VARCHAR(40) NULL);
CREATE TABLE products (sku VARCHAR(16) PRIMARY KEY, title VARCHAR(80) NOT NULL,
                       price DECIMAL(10,2) NOT NULL, note TEXT NULL);
CREATE TABLE orders (id INT AUTO_INCREMENT PRIMARY KEY, customer_id INT NOT NULL, sku VARCHAR(16) NOT NULL,
                     quantity INT NOT NULL DEFAULT 1, placed DATETIME NOT NULL,
                     KEY (customer_id), KEY (sku));
INSERT INTO customers VALUES (1, 'Ada', 'London'), (2, 'Brendan', NULL), (3, 'Chloé', 'Paris'),
                             (4, 'O''Neil', 'Dublin');
INSERT INTO products VALUES ('A-1', 'Anvil', 99.90, NULL), ('B-2', 'Bucket', 4.50, 'tab\\there'),
                            ('C-3', 'Candle', 1.25, 'line\\nbreak');
INSERT INTO orders (customer_id, sku, quantity, placed) VALUES (1, 'A-1', 1, '2024-01-02 10:00:00'),
       (2, 'B-2', 3, '2024-01-03 11:30:00'), (3, 'C-3', 12, '2024-02-29 23:59:59');
"""


def make_shop(database=SHOP):
    mariadb(SHOP_SQL.replace("{db}", database))


def start(programs):
    """The installed program, started; the test ends it (it is in programs)."""
    program = Program().start()
    programs.append(program)
    return program


def main_window(program):
    return program.window("Tavrin")


def window_button(window, name):
    """A button of the window's toolbars (none is inside a list's row, which the search leaves out)."""
    return find(window, "push button", name, rows=False)


def start_page(window):
    return find(window, "table", "Saved connections")


def connection_tile(window, title):
    """The tile of a saved connection on the start page."""
    tiles = start_page(window)
    label = find(tiles, "label", title)
    return label.parent.parent


def select_tile(window, title):
    """Selects a tile from the keyboard: Tab into the tiles, arrows to the one wanted."""
    tiles = start_page(window)
    tab_to(tiles)
    move_to(connection_tile(window, title), "Right")


def open_connection(program, title=CONNECTION):
    """Opens a saved connection from the start page; returns the main window."""
    window = main_window(program)
    select_tile(window, title)
    press("o")
    return window


# --- 1 ------------------------------------------------------------------------------------------

def first_start(programs):
    fresh_home()
    program = start(programs)
    window = main_window(program)
    tiles = start_page(window)
    # Only the entry that makes a new connection: nothing saved yet.
    find(tiles, "label", "New connection")
    wait_until(lambda: len(query_all(tiles, "table cell")) == 1, "the start page to list one tile")
    # The home view lists the database kinds.
    kinds = find(window, "table", "Supported databases")
    for kind in ("MariaDB", "MySQL", "PostgreSQL", "SQLite", "ODBC"):
        find(kinds, "label", kind)


# --- 2 ------------------------------------------------------------------------------------------

def fill_connection(dialog, title, password):
    s = server()
    set_text(find(dialog, "text", "Connection name"), title)
    set_text(find(dialog, "text", "Host"), s["HOST"])
    set_text(find(dialog, "text", "Port"), s["PORT"])
    set_text(find(dialog, "text", "Database"), SHOP)
    set_text(find(dialog, "text", "User name"), s["USER"])
    set_text(find(dialog, "text", "Password"), password)


def new_connection_dialog(program, window):
    select_tile(window, "New connection")
    press("Return")
    return program.window("Connection")


def connections(programs):
    make_shop()
    program = start(programs)
    window = main_window(program)

    dialog = new_connection_dialog(program, window)
    expect_all_named(dialog)
    fill_connection(dialog, CONNECTION, server()["PASSWORD"])
    click(find(dialog, "push button", "Test connection"))
    find(dialog, "label", "Open connection successfully.")
    click(find(dialog, "push button", "Save"))
    program.window_gone("frame", "Connection")
    find(start_page(window), "label", CONNECTION)

    # A wrong password: the test says what the server answered.
    dialog = new_connection_dialog(program, window)
    fill_connection(dialog, WRONG, "not-the-password")
    click(find(dialog, "push button", "Test connection"))
    alert = find(program.app, contains="Access denied for user")
    log(f"the test reported: {alert.name}")
    assert server()["USER"] in alert.name, alert.name


# --- 3 ------------------------------------------------------------------------------------------

def object_tree(window):
    return find(window, "tree table", "Database objects", timeout=60, rows=False)


def tree_rows(tree):
    """The object tree's shown rows in order, as (name, expander) pairs."""
    rows = []
    for expander in query_all(tree, role="panel"):
        try:
            names = [a.getName(i) for a in [expander.queryAction()] for i in range(a.nActions)]
        except NotImplementedError:
            continue
        if "listitem.expand" not in names:
            continue
        label = query(expander, "label")
        if label is not None:
            rows.append((label.name, expander))
    return rows


def tree_row(tree, name, after=None, timeout=None):
    """The expander of the row called name (the first one below the row called after)."""
    def lookup():
        rows = tree_rows(tree)
        start = 0
        if after is not None:
            starts = [i for i, (n, _) in enumerate(rows) if n == after]
            if not starts:
                return None
            start = starts[0] + 1
        for n, expander in rows[start:]:
            if n == name:
                return expander
        return None
    where = f" below {after}" if after else ""
    return wait_until(lookup, lambda: f"{describe(tree)} // row {name}{where}", timeout)


def expand(expander):
    if not is_expanded(expander):
        do_action(expander, "listitem.expand")
    wait_until(lambda: is_expanded(expander), lambda: f"{describe(expander)} to expand")


def rows_below(tree, name, count):
    """The names of the count rows that follow the row called name."""
    rows = [n for n, _ in tree_rows(tree)]
    i = rows.index(name)
    return rows[i + 1:i + 1 + count]


def open_workspace(programs):
    make_shop()
    program = start(programs)
    window = open_connection(program)

    # The tab's object tree lists exactly the server's databases at its top level.
    tree = object_tree(window)
    databases = sorted(r[0] for r in mariadb("SHOW DATABASES"))
    for name in databases:
        tree_row(tree, name)
    expand(tree_row(tree, SHOP))
    expand(tree_row(tree, "Tables", after=SHOP))
    wait_until(lambda: rows_below(tree, "Tables", 3) == ["customers", "orders", "products"],
               "the fixture's tables below its Tables group")
    # A table opens to its columns.
    expand(tree_row(tree, "customers", after=SHOP))
    wait_until(lambda: rows_below(tree, "customers", 3) == ["id", "name", "city"],
               "the columns of customers below it")
    expect_all_named(window)


# --- 4 ------------------------------------------------------------------------------------------

def row_of(node):
    while node is not None and node.roleName != "table row":
        node = node.parent
    return node


def select_in_list(listing, name):
    """Selects the row of a list that shows name, from the keyboard: Tab into the list, arrows to
    the row, Space to select it (Tab alone only moves the focus)."""
    def selected_row():
        row = row_of(find(listing, "label", name))
        return row if row.getState().contains(pyatspi.STATE_SELECTED) else None

    for attempt in range(3):
        # A listing that is still loading may replace its rows under us: then again.
        row = row_of(find(listing, "label", name))
        tab_to(listing)
        move_to(row, "Down")
        press("space")
        try:
            return wait_until(selected_row, f"the row {name} to be selected", timeout=5)
        except AssertionError:
            if attempt == 2:
                raise


def explorer(window, kind="Data table"):
    """The explorer's list of one kind of object (tables unless told), brought to the front with
    the toolbar's button of that kind (worksheets the layout brought back may stand in front of it)."""
    click(window_button(window, kind))
    return find(find(window, "tree table", "Objects", timeout=60, rows=False), "list")


def data_grid(window, shows, timeout=60):
    """The table-data grid that shows the text shows. Every such page's grid is called Data, and
    GTK 4.8 gives a page behind the one in front the same states as that one (none says which is
    on screen): a page that came back with the workspace is told from the one wanted by its rows."""
    def showing():
        for grid in query_all(window, "tree table", "Data", rows=False):
            if query(grid, "label", shows) is not None:
                return grid
        return None
    log(f"looking for {brief(window)} // tree table:Data showing {shows!r}")
    return wait_until(showing, lambda: f"{describe(window)} // tree table:Data // label:{shows}", timeout)


def open_table_data(window, table, shows):
    """Opens a table's data from the object explorer; returns its grid once it shows the text
    shows."""
    select_in_list(explorer(window), table)
    click(window_button(window, "Open object"))
    return data_grid(window, shows)


def grid_cell(grid, text):
    """The focusable cell of the data grid that shows text."""
    return find(grid, "label", text).parent


def table_rows(table, order):
    return mariadb(f"SELECT * FROM `{table}` ORDER BY {order}", SHOP)


def edit_table_data(programs):
    make_shop()
    before = table_rows("customers", "id")
    others = {t: table_rows(t, "1") for t in ("products", "orders")}
    program = start(programs)
    window = open_connection(program)
    grid = open_table_data(window, "customers", "London")

    # Ada's city, from the keyboard: Return edits the cell with its text selected, typing replaces
    # it, Return takes it. (GTK 4.8 does not put the cell's editing field into the accessible tree,
    # so the new text is typed rather than set through the field.)
    cell = grid_cell(grid, "London")
    tab_to(cell)
    press("Return")
    type_text("Leeds")
    press("Return")
    find(cell, "label", "Leeds")
    click(window_button(window, "Save changes"))

    expected = [r[:] for r in before]
    expected[0][2] = "Leeds"
    wait_until(lambda: table_rows("customers", "id") == expected, "the server to hold exactly the one change")
    # Nothing else changed.
    assert {t: table_rows(t, "1") for t in others} == others


# --- 5 ------------------------------------------------------------------------------------------

QUERY = (f"SELECT * FROM {SHOP}.customers ORDER BY id;\n"
         f"UPDATE {SHOP}.products SET price = price + 1 WHERE sku = 'A-1';\n")


def new_query(window):
    """Opens a new query worksheet from the workspace toolbar; returns its editor, focused."""
    editor = appears(window, lambda: click(window_button(window, "Create query view")), "text", "Text", rows=False)
    tab_to(editor)
    return editor


EXECUTE = "Execute selected statements or all statements"


def worksheet_of(editor):
    """The query worksheet around an editor: the nearest ancestor that also holds its toolbar."""
    node = editor.parent
    while node is not None and node.roleName != "frame" and query(node, "push button", EXECUTE) is None:
        node = node.parent
    assert node is not None and node.roleName != "frame", f"no worksheet around {describe(editor)}"
    return node


def text_of(node):
    # GTK 4.8 answers an entry's text up to -1 (the end) with nothing: ask up to its length.
    text = node.queryText()
    return text.getText(0, text.characterCount)


def run_query(programs):
    make_shop()
    program = start(programs)
    window = open_connection(program)
    editor = new_query(window)
    set_text(editor, QUERY)
    sheet = worksheet_of(editor)
    click(find(sheet, "push button", EXECUTE))

    # The SELECT's rows in a result tab, the UPDATE's count in the message log.
    find(sheet, "label", "Result 1")
    grid = find(sheet, "tree table", "Data")
    for name in ("Ada", "Brendan", "Chloé", "O'Neil"):
        find(grid, "label", name)
    expect_all_named(sheet)
    messages = find(sheet, "text", "Messages")
    wait_until(lambda: "affected rows: 1," in text_of(messages), "the affected-rows line in the messages")
    assert mariadb(f"SELECT price FROM `{SHOP}`.products WHERE sku = 'A-1'") == [["100.90"]]


# --- 6 ------------------------------------------------------------------------------------------

SAVED_SQL = "SELECT 'kept in a file' AS saved;\n"
DRAFT_SQL = "SELECT 'never saved' AS draft;\n"
SAVED_FILE = "first-hour.sql"


def button_named(parent, *names):
    """A push button with one of the names (the file chooser's buttons repeat their label)."""
    return wait_until(lambda: next((b for n in names for b in [query(parent, "push button", n)] if b), None),
                      lambda: f"{describe(parent)} // push button:{'|'.join(names)}")


def editor_texts(window):
    return sorted(text_of(e) for e in query_all(window, "text", "Text", rows=False))


def worksheets_come_back(programs):
    program = start(programs)
    window = open_connection(program)

    # One worksheet saved to a file through the file chooser.
    editor = new_query(window)
    set_text(editor, SAVED_SQL)
    click(find(worksheet_of(editor), "push button", "Save SQL statements to file"))
    chooser = program.window("Save file", role=None)
    set_text(find(chooser, "text", "Name:"), SAVED_FILE)
    click(button_named(chooser, "Save", "Save Save", "_Save"))
    program.window_gone(name="Save file")
    saved = wait_until(lambda: [os.path.join(d, SAVED_FILE) for d, _, files in os.walk(home_dir())
                                if SAVED_FILE in files], f"{SAVED_FILE} under the home folder")
    with open(saved[0]) as f:
        assert f.read() == SAVED_SQL, saved[0]

    # A second one left unsaved; the program closed from its window's close button.
    editor = new_query(window)
    set_text(editor, DRAFT_SQL)
    click(window_button(window, "Close"))
    status = program.wait_ended()
    assert status == 0, f"exit status {status}"

    # Started again, the connection brings both back with their text.
    program = start(programs)
    window = open_connection(program)
    wait_until(lambda: {SAVED_SQL, DRAFT_SQL} <= set(editor_texts(window)),
               "both worksheets back with their text")


# --- 7 ------------------------------------------------------------------------------------------

def shop_tables(database=SHOP):
    return sorted(r[0] for r in mariadb(f"SHOW TABLES FROM `{database}`"))


def ask_to_drop(program, window, table):
    """Selects a table in the explorer and asks to delete it; returns the question."""
    select_in_list(explorer(window), table)
    click(window_button(window, "Delete selected item"))
    return program.window(None, role="dialog", contains=f"`{SHOP}`.`{table}`")


def drop_table(programs):
    make_shop()
    program = start(programs)
    window = open_connection(program)

    question = ask_to_drop(program, window, "orders")
    click(button_named(question, "Cancel", "Cancel Cancel"))
    program.window_gone("dialog", contains="orders")
    assert shop_tables() == ["customers", "orders", "products"]

    question = ask_to_drop(program, window, "orders")
    click(button_named(question, "Delete", "Delete Delete"))
    wait_until(lambda: shop_tables() == ["customers", "products"], "orders to be gone on the server")
    # The explorer lists what is left.
    listing = explorer(window)
    find(listing, "label", "products")
    gone(listing, "label", "orders")


# --- 8 ------------------------------------------------------------------------------------------

def checksums(database):
    """CHECKSUM TABLE of every table of a fixture database, by name."""
    tables = ", ".join(f"`{database}`.`{t}`" for t in shop_tables(database))
    return {row[0]: row[1] for row in mariadb(f"CHECKSUM TABLE {tables}")}


def summary_done(window):
    """Whether a tool window's summary says every item was processed without an error."""
    import re
    label = find(window, "label", contains="Total:")
    m = re.search(r"Total: (\d+)\s+Processed: (\d+)\s+Error: (\d+)", label.name)
    return m is not None and int(m.group(1)) > 0 and m.group(1) == m.group(2) and m.group(3) == "0"


def dump_and_restore(programs):
    make_shop()
    make_shop(STOCK)
    before = checksums(STOCK)
    assert len(before) == 3 and all(v is not None for v in before.values()), before
    dump_file = os.path.join(work_dir(), f"{STOCK}-dump.sql")
    if os.path.exists(dump_file):
        os.remove(dump_file)

    program = start(programs)
    window = open_connection(program)

    # The dump window from its toolbar button: the fixture database switched on, into a file.
    click(window_button(window, "Dump and transform to local file"))
    dumper = program.window("Dump and Transform")
    database = find(dumper, "panel", STOCK)
    expect_all_named(dumper)
    do_action(find(row_of(database), "check box"), "toggle")
    set_text(find(dumper, "text", "SQL filename"), dump_file)
    click(button_named(dumper, "_Dump", "_Dump Dump", "Dump"))
    wait_until(lambda: summary_done(dumper), "the dump to finish without errors", timeout=120)
    click(button_named(dumper, "_Close", "_Close Close", "Close"))
    program.window_gone("frame", "Dump and Transform")
    assert os.path.getsize(dump_file) > 0

    # The dump names every object with its database, so it restores into a database of that name:
    # the original goes, and the execute tool makes it anew from the file.
    mariadb(f"DROP DATABASE `{STOCK}`")
    tree = object_tree(window)
    row = row_of(find(tree, "label", "information_schema"))
    tab_to(find(tree, "list"))
    move_to(row, "Down")
    press("Menu")
    click(menu_item(program.app, "Execute SQL file", role=None))
    executor = program.window("Execute SQL file")
    expect_all_named(executor)
    set_text(find(executor, "text", "SQL file"), dump_file)
    click(button_named(executor, "_Execute", "_Execute Execute", "Execute"))
    wait_until(lambda: summary_done(executor), "the script to run without errors", timeout=120)
    assert shop_tables(STOCK) == ["customers", "orders", "products"]
    wait_until(lambda: checksums(STOCK) == before, "CHECKSUM TABLE to be equal for every table", timeout=60)


# --- 9 ------------------------------------------------------------------------------------------

OTHER = chain_named("e2e_other")  # a second database with views and a procedure, for the tree's commands
OTHER_SQL = """
DROP DATABASE IF EXISTS `{db}`;
CREATE DATABASE `{db}` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE `{db}`;
CREATE TABLE stock (sku VARCHAR(16) PRIMARY KEY, amount INT NOT NULL DEFAULT 0, KEY (amount));
CREATE VIEW low_stock AS SELECT sku FROM stock WHERE amount < 5;
CREATE VIEW no_stock AS SELECT sku FROM stock WHERE amount = 0;
DELIMITER //
CREATE PROCEDURE restock(IN how_many INT) BEGIN UPDATE stock SET amount = amount + how_many; END//
DELIMITER ;
""".replace("{db}", OTHER)


def select_tree_row(tree, expander):
    """Moves the tree's selection to a row from the keyboard (arrows select as they go), up or
    down from the focused row."""
    tab_to(find(tree, "list"))
    rows = [e for _, e in tree_rows(tree)]
    target = next(i for i, e in enumerate(rows) if same(e, expander))
    here = next((i for i, e in enumerate(rows) if focus_in(row_of(e))), 0)
    move_to(row_of(expander), "Up" if target < here else "Down")
    if not row_of(expander).getState().contains(pyatspi.STATE_SELECTED):
        press("space")  # the focus was on the row already: Tab moves it without selecting
    wait_until(lambda: row_of(expander).getState().contains(pyatspi.STATE_SELECTED),
               lambda: f"{describe(expander)} to be selected")


def tree_menu_item(program, tree, expander, *path):
    """Opens the context menu of a tree row from the keyboard and presses the items of path (a
    submenu, then its item)."""
    select_tree_row(tree, expander)
    press("Menu")
    for name in path:
        click(menu_item(program.app, name))


def structure(database):
    """What a structure dump must bring back: each table's and view's CREATE statement and each
    procedure's body, by name."""
    out = {}
    for name, kind in mariadb(f"SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES "
                              f"WHERE TABLE_SCHEMA = '{database}' ORDER BY 1"):
        what = "VIEW" if kind == "VIEW" else "TABLE"
        out[name] = mariadb(f"SHOW CREATE {what} `{database}`.`{name}`")[0][1]
    for name, body in mariadb(f"SELECT ROUTINE_NAME, ROUTINE_DEFINITION FROM information_schema.ROUTINES "
                              f"WHERE ROUTINE_SCHEMA = '{database}' ORDER BY 1"):
        out[name] = body
    return out


def forget_worksheets(title=CONNECTION):
    """Drops the worksheets a connection's workspace would bring back, so that what a step opens
    is new (a page open already would only come to the front)."""
    for folder, _, files in os.walk(home_dir()):
        if os.path.basename(folder) == title and "layout.json" in files:
            os.remove(os.path.join(folder, "layout.json"))


def window_size(width, height):
    """The main window's size at the next start, as the program keeps it in its settings."""
    import json
    path = os.path.join(home_dir(), "data", "org.gnome.Tavrin", "tavrin.json")
    with open(path) as f:
        settings = json.load(f)

    def put(node):
        if isinstance(node, dict):
            for key in node:
                if key == "window-width":
                    node[key] = width
                elif key == "window-height":
                    node[key] = height
                else:
                    put(node[key])
    put(settings)
    with open(path, "w") as f:
        json.dump(settings, f, indent=2)


def open_fresh(programs, sql):
    """The fixture with the step's own objects added, the connection opened on a workspace that
    brings back no worksheets, in a window of the size of the first hour's screen (the table-data
    page leaves its grid a few pixels at the first start's size); returns the program and its
    main window."""
    make_shop()
    mariadb(sql)
    forget_worksheets()
    window_size(1400, 900)
    program = start(programs)
    return program, open_connection(program)


def tree_commands(programs):
    program, window = open_fresh(programs, OTHER_SQL)
    tree = object_tree(window)

    # Selecting another database's "Views" group makes the explorer list that database's views.
    expand(tree_row(tree, OTHER))
    select_tree_row(tree, tree_row(tree, "Views", after=OTHER))
    listing = find(find(window, "tree table", "Objects", timeout=60, rows=False), "list")
    find(listing, "label", "low_stock")
    find(listing, "label", "no_stock")
    gone(listing, "label", "customers")

    # "View source" on a procedure shows its CREATE statement in a new query page.
    expand(tree_row(tree, "Procedures", after=OTHER))
    procedure = tree_row(tree, "restock", after="Procedures")
    source = appears(window, lambda: tree_menu_item(program, tree, procedure, "View source"), "text", "Text",
                     rows=False)
    wait_until(lambda: "CREATE" in text_of(source) and "PROCEDURE `restock`" in text_of(source)
               and "amount + how_many" in text_of(source), "the procedure's CREATE statement in the page")

    # Return on a table opens its data.
    expand(tree_row(tree, SHOP))
    expand(tree_row(tree, "Tables", after=SHOP))
    customers = tree_row(tree, "customers", after=SHOP)
    grids = appears(window, lambda: (select_tree_row(tree, customers), press("Return")), "tree table", "Data",
                    timeout=60, rows=False)
    for name in ("Ada", "Brendan", "Chloé", "O'Neil"):
        find(grids, "label", name)
    # A double click on a table does the same (the keyboard scrolls the row into sight first).
    products = tree_row(tree, "products", after=SHOP)
    select_tree_row(tree, products)
    grid = appears(window, lambda: double_click(products), "tree table", "Data", timeout=60, rows=False)
    find(grid, "label", "Anvil")



# --- 10 -----------------------------------------------------------------------------------------

def tree_dump(programs):
    program, window = open_fresh(programs, OTHER_SQL)
    tree = object_tree(window)
    # "Dump SQL file" / "Structure only" on a database: the dump window with that database
    # chosen and rows off writes a file that the mariadb client restores as it was.
    before = structure(OTHER)
    assert set(before) == {"stock", "low_stock", "no_stock", "restock"}, before
    mariadb(f"INSERT INTO `{OTHER}`.stock VALUES ('A-1', 3)")
    dump_file = os.path.join(work_dir(), f"{OTHER}-structure.sql")
    if os.path.exists(dump_file):
        os.remove(dump_file)
    tree_menu_item(program, tree, tree_row(tree, OTHER), "Dump SQL file", "Structure only")
    dumper = program.window("Dump and Transform")
    expect_all_named(dumper)
    set_text(find(dumper, "text", "SQL filename"), dump_file)
    click(button_named(dumper, "_Dump", "_Dump Dump", "Dump"))
    wait_until(lambda: summary_done(dumper), "the dump to finish without errors", timeout=120)
    click(button_named(dumper, "_Close", "_Close Close", "Close"))
    program.window_gone("frame", "Dump and Transform")
    with open(dump_file) as f:
        dumped = f.read()
    assert "INSERT" not in dumped.upper().replace("INSERT_METHOD", ""), "a structure dump holds rows"
    mariadb(f"DROP DATABASE `{OTHER}`")
    mariadb(dumped)
    assert structure(OTHER) == before
    assert mariadb(f"SELECT COUNT(*) FROM `{OTHER}`.stock") == [["0"]]


# --- 11 -----------------------------------------------------------------------------------------

ROWS_SQL = """
USE `{db}`;
CREATE TABLE visits (id INT AUTO_INCREMENT PRIMARY KEY, customer VARCHAR(40) NOT NULL,
                     quantity INT NOT NULL DEFAULT 1, note VARCHAR(40) NULL DEFAULT 'none');
INSERT INTO visits (customer, quantity, note) VALUES ('Ada', 2, 'first'), ('Brendan', 5, NULL);
CREATE TABLE remarks (id INT PRIMARY KEY, body TEXT NOT NULL, who VARCHAR(40) NOT NULL, stars INT NOT NULL);
INSERT INTO remarks VALUES (1, 'nuts, bolts, and screws', 'O''Neil', 5),
                           (2, 'she said "fine"', 'Ada, "the first"', 4),
                           (3, 'two\\nlines', 'a\\nb, "c"', 3);
""".replace("{db}", SHOP)


def server_rows(table, columns, order=None):
    """The rows of a table as lists of texts, read as JSON so that line breaks and tabs survive
    (and decimals keep their digits: 99.90 stays 99.90)."""
    import decimal
    import json
    parts = ", ".join(columns)
    by = f" ORDER BY {order}" if order else ""
    rows = mariadb(f"SELECT JSON_ARRAYAGG(JSON_ARRAY({parts}){by}) FROM `{table}`", SHOP)[0][0]
    return [[None if v is None else str(v) for v in row] for row in json.loads(rows or "[]", parse_float=decimal.Decimal)]


def clipboard_text():
    """The clipboard's text (read through GTK 3, which turns CR LF into LF)."""
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, Gtk
    return Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()


def cells_of(row):
    """The focusable cells of a grid row, in column order."""
    return [label.parent for label in query_all(row, "label")]


def type_into(cell, text):
    """Edits a cell from the keyboard: Tab to it, Return edits, typing replaces, Return takes it."""
    tab_to(cell)
    press("Return")
    type_text(text)
    press("Return")


def new_rows_and_csv(programs):
    program, window = open_fresh(programs, ROWS_SQL)

    # Append, two of the four columns typed, saved: the server fills in the others and the grid
    # shows the key it gave.
    grid = open_table_data(window, "visits", "Brendan")
    rows_before = len(query_all(grid, "table row"))
    click(window_button(window, "Append row"))
    wait_until(lambda: len(query_all(grid, "table row")) == rows_before + 1, "a new row in the grid")
    new = query_all(grid, "table row")[-1]
    cells = cells_of(new)
    tab_to(grid_cell(grid, "Brendan"))
    type_into(cells[1], "Chloé")
    type_into(cells[2], "7")
    click(window_button(window, "Save changes"))
    wait_until(lambda: server_rows("visits", ["customer", "quantity", "note"])[-1:] == [["Chloé", "7", "none"]],
               "the new row on the server with the default of its untouched column")
    key = mariadb(f"SELECT MAX(id) FROM `{SHOP}`.visits")[0][0]
    assert key == "3", key
    wait_until(lambda: query(cells_of(query_all(grid, "table row")[-1])[0], "label", key) or
               cells_of(query_all(grid, "table row")[-1])[0].name == key or
               any(c.name == key for c in query_all(query_all(grid, "table row")[-1], "label")),
               "the generated key in the new row")

    # Deleted at once, it goes on the server.
    tab_to(cells_of(query_all(grid, "table row")[-1])[1])
    click(window_button(window, "Delete row"))
    click(window_button(window, "Save changes"))
    wait_until(lambda: server_rows("visits", ["id"]) == [["1"], ["2"]], "the new row to be gone on the server")

    # Three rows with commas, quotes and line breaks, copied as CSV: Python's csv reader gets the
    # server's rows back.
    def open_remarks():
        select_in_list(explorer(window), "remarks")
        click(window_button(window, "Open object"))
    grid = appears(window, open_remarks, "tree table", "Data", timeout=60, rows=False)
    tab_to(grid_cell(grid, "O'Neil"))
    press("Menu")
    click(menu_item(program.app, "Select all"))
    tab_to(grid_cell(grid, "O'Neil"))
    press("Menu")
    click(menu_item(program.app, "Copy rows as..."))
    click(menu_item(program.app, "Comma separated values (data only)"))
    import csv
    import io
    expected = server_rows("remarks", ["id", "body", "who", "stars"])
    wait_until(lambda: list(csv.reader(io.StringIO(clipboard_text() or "", newline=""))) == expected,
               "the clipboard's CSV to read back as the server's rows")


# --- 12 -----------------------------------------------------------------------------------------

NO_DEFAULT = "No default database"


def proposals(editor):
    """The texts the editor's completion list shows."""
    return [n.name for n in query_all(editor, "label") if n.name]


def any_database(programs):
    make_shop()
    window_size(1400, 900)
    program = start(programs)
    window = main_window(program)

    # A saved connection that names no database, opened with a double click on its tile.
    if query(start_page(window), "label", NO_DEFAULT) is None:
        dialog = new_connection_dialog(program, window)
        fill_connection(dialog, NO_DEFAULT, server()["PASSWORD"])
        set_text(find(dialog, "text", "Database"), "")
        click(find(dialog, "push button", "Save"))
        program.window_gone("frame", "Connection")
    double_click(connection_tile(window, NO_DEFAULT))
    object_tree(window)

    # Completion knows every database's tables: the database after "FROM e2e_sh", then its tables.
    editor = new_query(window)
    type_text("SELECT * FROM " + SHOP[:len("e2e_sh")])
    wait_until(lambda: SHOP in proposals(editor), f"{SHOP} among the proposals", timeout=60)
    type_text(SHOP[len("e2e_sh"):] + ".")
    wait_until(lambda: {"customers", "orders", "products"} <= set(proposals(editor)),
               f"{SHOP}'s tables among the proposals", timeout=60)
    press("Escape")

    # Search finds a table of a database the connection does not name.
    click(window_button(window, "Search object"))
    results = find(window, "tree table", "Search results")
    page = results.parent
    while query(page, "text", "Keyword") is None:
        page = page.parent
    set_text(find(page, "text", "Keyword"), "orders")
    click(find(page, "push button", "Search"))
    find(results, "label", "orders", timeout=60)


# --- 13 -----------------------------------------------------------------------------------------

def worksheet_holding(node, button):
    """The worksheet around node: its nearest ancestor below the window that also holds the push
    button called button. Each step up looks only below the ancestor's other children: what lies
    below the one it came from was searched already (a search costs a call to the program per node)."""
    def holds(child):
        return (child.roleName == "push button" and child.name == button) or \
            query(child, "push button", button) is not None

    came_from = None
    found = node.parent
    while found is not None and found.roleName != "frame" and \
            not any(holds(child) for child in found if came_from is None or not same(child, came_from)):
        came_from = found
        found = found.parent
    assert found is not None and found.roleName != "frame", f"no worksheet around {describe(node)}"
    return found


def cells(columns, title):
    """The designer's text cells of one column, in row order: labels until edited."""
    def in_cell(n):
        # A key page packs a row's cells in one widget, the view's one cell.
        return n.parent is not None and (n.parent.roleName == "table cell" or
                                         (n.parent.parent is not None and n.parent.parent.roleName == "table cell"))
    return [n for n in query_all(columns, name=title) if n.roleName not in ("column header", "push button")
            and in_cell(n)]


def edit_cell(cell, text):
    """Types into a designer cell from the keyboard as in the grid: Return edits it with its text
    selected, typing replaces it, Return takes it."""
    tab_to(cell)
    press("Return")
    type_text(text)
    press("Return")


def designer_of(columns):
    """The table designer around its columns list (its toolbar has Move up)."""
    return worksheet_holding(columns, "Move up")


def save_designer(program, sheet, name=None):
    """Saves a designer; a new table's name is given to the question."""
    if name is None:
        click(find(sheet, "push button", "Save"))
        return
    entry = appears(program.app, lambda: click(find(sheet, "push button", "Save")), "text")
    set_text(entry, name)
    click(button_named(window_of(entry), "Ok", "_Ok", "_Ok Ok"))


def column_names(table):
    return [r[0] for r in mariadb(f"SHOW COLUMNS FROM `{table}`", SHOP)]


def fresh_shop():
    """The shop as the fixture makes it, without the earlier steps' worksheets: the reset dropped
    their tables (restoring worksheets is the worksheets step's matter)."""
    make_shop()
    for folder, _, files in os.walk(home_dir()):
        if "layout.json" in files:
            os.remove(os.path.join(folder, "layout.json"))


def design_table(programs):
    fresh_shop()
    before = table_rows("customers", "id")
    program = start(programs)
    window = open_connection(program)

    # A new table from the explorer's Append while it lists tables: two columns, saved, named.
    explorer(window)
    columns = appears(window, lambda: click(window_button(window, "Append")), "tree table", "Columns", rows=False)
    sheet = designer_of(columns)
    expect_all_named(sheet)
    for _ in range(2):
        click(find(sheet, "push button", "Append"))
    wait_until(lambda: len(cells(columns, "Name")) == 2, "two new rows")
    # Row by row, as Tab goes.
    for row, texts in enumerate(({"Name": "id", "Type": "INT"}, {"Name": "label", "Type": "VARCHAR", "Length": "30"})):
        for column, text in texts.items():
            edit_cell(cells(columns, column)[row], text)
    save_designer(program, sheet, "tags")
    wait_until(lambda: "tags" in shop_tables(), "the new table on the server")
    assert column_names("tags") == ["id", "label"]

    # A filled table's column renamed: its rows stay.
    select_in_list(explorer(window), "customers")
    columns = appears(window, lambda: click(window_button(window, "Edit")), "tree table", "Columns", rows=False)
    sheet = designer_of(columns)
    # Rows in table order: id, name, city.
    names = wait_until(lambda: (lambda n: n if len(n) == 3 else None)(cells(columns, "Name")),
                       "the three columns of customers in the designer")
    edit_cell(names[2], "town")
    save_designer(program, sheet)
    wait_until(lambda: column_names("customers") == ["id", "name", "town"], "the column renamed on the server")
    assert table_rows("customers", "id") == before



def show_page(sheet, title):
    """Brings a designer's page to the front from the keyboard: Tab until the notebook holds the
    focus on its tabs, then arrows along the tabs (GTK shows a tab's page as the focus reaches it)."""
    wanted = find(sheet, "page tab", title)
    tabs = wanted.parent

    def on_tabs():
        current = focus.current
        try:
            return current is not None and is_focused(current) and is_within(tabs, current)
        except Exception:
            return False

    focus.listen()
    for _ in range(200):
        if on_tabs():
            break
        focus.press("Tab")
    assert on_tabs(), f"the keyboard focus never reached the tabs of {describe(sheet)}"
    def selected(within):
        deadline = time.monotonic() + within
        while True:
            if wanted.getState().contains(pyatspi.STATE_SELECTED):
                return True
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)

    for key in ("Right", "Left"):
        for _ in range(10):
            if selected(0):
                return
            # The tab under the focus shows its page: the move is followed, then the page.
            focus.press(key, timeout=0.5)
            if selected(0.2):
                return
    wait_until(lambda: wanted.getState().contains(pyatspi.STATE_SELECTED), f"the page {title} in front", timeout=5)


def picker_closed(program):
    """OK has taken the columns dialog away (its text is in the cell; the server shows it at the end)."""
    wait_until(lambda: not any(w.name == "Columns" for w in program.frames()), "the columns dialog to close")


def open_picker(program, cell):
    """Opens a cell's column dialog from the keyboard (Ctrl+Return in the cell); returns it."""
    tab_to(cell)
    combo("<Control>Return")
    return wait_until(lambda: next((w for w in program.frames() if w.name == "Columns"), None),
                      "the columns dialog")


def tick(check):
    """Ticks a check box from the keyboard (GTK 4.8 gives check boxes no accessible action)."""
    tab_to(check)
    press("space")
    wait_until(lambda: check.getState().contains(pyatspi.STATE_CHECKED), lambda: f"{describe(check)} to be ticked")


def pick(program, cell, choose):
    """Opens a cell's column dialog, chooses in it and takes it with OK."""
    dialog = open_picker(program, cell)
    expect_all_named(dialog)
    choose(dialog)
    click(ok_button(dialog))
    picker_closed(program)


def ok_button(dialog):
    """A dialog's OK (GTK 4.8 puts the label's text and its mnemonic form together in the name)."""
    return find(dialog, "push button", contains="OK")


def design_table_keys(programs):
    # The designers the table step left open would be raised again instead of opening.
    forget_worksheets()
    program = start(programs)
    window = open_connection(program)
    select_in_list(explorer(window), "tags")
    columns = appears(window, lambda: click(window_button(window, "Edit")), "tree table", "Columns", rows=False)
    sheet = designer_of(columns)
    wait_until(lambda: len(cells(columns, "Name")) == 2, "the two columns of tags in the designer")

    # An index on label, its column picked in the index-columns dialog.
    show_page(sheet, "Indexes")
    indexes = find(sheet, "tree table", "Indexes")
    click(find(sheet, "push button", "Append"))
    wait_until(lambda: len(cells(indexes, "Name")) == 1, "a new index row")
    edit_cell(cells(indexes, "Name")[0], "by_label")
    pick(program, cells(indexes, "Columns")[0], lambda d: set_text(find(d, "text", "Name"), "label"))

    # A foreign key from id to customers.id, both column lists ticked in the column chooser.
    show_page(sheet, "Foreign keys")
    keys = find(sheet, "tree table", "Foreign keys")
    click(find(sheet, "push button", "Append"))
    wait_until(lambda: len(cells(keys, "Name")) == 1, "a new foreign key row")
    edit_cell(cells(keys, "Name")[0], "tags_customer")
    pick(program, cells(keys, "Local columns")[0], lambda d: tick(find(d, "check box", "id")))
    edit_cell(cells(keys, "Referenced database")[0], SHOP)
    edit_cell(cells(keys, "Referenced table")[0], "customers")
    # The referenced table's columns, read from the server.
    pick(program, cells(keys, "Referenced columns")[0], lambda d: tick(find(d, "check box", "id", timeout=60)))

    save_designer(program, sheet)

    def foreign_keys():
        return mariadb("SELECT CONSTRAINT_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME, "
                       "REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE "
                       f"WHERE TABLE_SCHEMA = '{SHOP}' AND TABLE_NAME = 'tags' AND REFERENCED_TABLE_NAME IS NOT NULL")
    wait_until(lambda: foreign_keys() == [["tags_customer", "id", SHOP, "customers", "id"]],
               "the foreign key on the server")
    index = mariadb("SELECT COLUMN_NAME, NON_UNIQUE FROM information_schema.STATISTICS "
                    f"WHERE TABLE_SCHEMA = '{SHOP}' AND TABLE_NAME = 'tags' AND INDEX_NAME = 'by_label'")
    assert index == [["label", "1"]], index


# --- 14 -----------------------------------------------------------------------------------------

CLERK = chain_named("e2e_clerk")
CLERK_PASSWORD = "it's; a \\ p\u00e4ss"


def logs_in(user, password):
    """Whether the mariadb client logs in as user with password ("" for none)."""
    s = server()
    cmd = ["mariadb", "--no-defaults", "--batch", "--skip-column-names", f"--host={s['HOST']}",
           f"--port={s['PORT']}", f"--user={user}", "-e", "SELECT CURRENT_USER()"]
    if password:
        cmd.append(f"--password={password}")
    else:
        cmd.append("--skip-password")
    return subprocess.run(cmd, capture_output=True, text=True, timeout=60).returncode == 0


def account_editor(entry):
    """The account editor around one of its entries."""
    return worksheet_holding(entry, "Save")


def manage_accounts(programs):
    mariadb(f"DROP USER IF EXISTS '{CLERK}'@'%'")
    program = start(programs)
    window = open_connection(program)

    # A new user from the explorer's Append while it lists users: host, password, Save.
    click(window_button(window, "User"))
    find(find(window, "tree table", "Objects", timeout=60, rows=False), "list")
    name = appears(window, lambda: click(window_button(window, "Append")), "text", "User name", rows=False)
    sheet = account_editor(name)
    expect_all_named(sheet)
    set_text(name, CLERK)
    set_text(find(sheet, "text", "Host"), "%")
    set_text(find(sheet, "text", "Password"), CLERK_PASSWORD)
    set_text(find(sheet, "text", "Confirm password"), CLERK_PASSWORD)
    click(find(sheet, "push button", "Save"))
    wait_until(lambda: logs_in(CLERK, CLERK_PASSWORD), "a login as the new user")
    assert not logs_in(CLERK, "")

    # Only a limit changed: the password is still required.
    set_text(find(sheet, "spin button", "Max queries per hour"), "500")
    click(find(sheet, "push button", "Save"))
    wait_until(lambda: mariadb(f"SELECT max_questions FROM mysql.user WHERE User = '{CLERK}'") == [["500"]],
               "the limit on the server")
    assert logs_in(CLERK, CLERK_PASSWORD)
    assert not logs_in(CLERK, "")
    mariadb(f"DROP USER IF EXISTS '{CLERK}'@'%'")


# --- 15 -----------------------------------------------------------------------------------------

def design_routine(programs):
    make_shop()
    # The earlier steps' worksheets stay closed: their objects are gone with the shop's reset.
    forget_worksheets()
    program = start(programs)
    window = open_connection(program)

    # "New" on the shop's "Procedures" group in the object tree opens the procedure designer.
    tree = object_tree(window)
    expand(tree_row(tree, SHOP))
    procedures = tree_row(tree, "Procedures", after=SHOP)
    run = appears(window, lambda: tree_menu_item(program, tree, procedures, "New"), "push button", "Execute routine",
                  rows=False)
    sheet = worksheet_holding(run, "Append")
    expect_all_named(sheet)
    assert not run.sensitive, "Execute routine before the procedure exists"

    # One IN parameter with a test value, then the body.
    click(find(sheet, "push button", "Append"))
    set_text(find(sheet, "text", "Name", timeout=30), "qty")
    set_text(find(sheet, "text", "Type"), "INT")
    set_text(find(sheet, "text", "Test value"), "5")
    tab_to(find(sheet, "text", "Routine body"))
    type_text("SELECT qty * 2 AS doubled")
    save_designer(program, sheet, "double_qty")
    wait_until(lambda: mariadb("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
                               f"'{SHOP}' AND ROUTINE_NAME = 'double_qty' AND ROUTINE_TYPE = 'PROCEDURE'") == [["1"]],
               "the procedure on the server")
    body = mariadb("SELECT ROUTINE_DEFINITION FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
                   f"'{SHOP}' AND ROUTINE_NAME = 'double_qty'")
    assert body == [["SELECT qty * 2 AS doubled"]], body
    parameters = mariadb("SELECT PARAMETER_MODE, PARAMETER_NAME, DATA_TYPE FROM information_schema.PARAMETERS "
                         f"WHERE SPECIFIC_SCHEMA = '{SHOP}' AND SPECIFIC_NAME = 'double_qty'")
    assert parameters == [["IN", "qty", "int"]], parameters

    # Execute routine calls it with the test value: the output's result tab shows the row.
    click(run)
    find(sheet, "label", "doubled", timeout=60)
    find(sheet, "label", "10", timeout=60)
    mariadb(f"DROP PROCEDURE IF EXISTS `{SHOP}`.`double_qty`")


def runs_as(user, password, sql):
    """Whether the mariadb client, logged in as user, runs sql."""
    s = server()
    cmd = ["mariadb", "--no-defaults", "--batch", "--skip-column-names", f"--host={s['HOST']}",
           f"--port={s['PORT']}", f"--user={user}", "-e", sql]
    env = dict(os.environ, MYSQL_PWD=password)
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=60).returncode == 0


def grant_privileges(programs):
    fresh_shop()
    # Another database, which the shop's name matches when its "_" are read as wildcards: the
    # grant names the shop alone.
    near = SHOP.replace("_", "x")
    mariadb(f"DROP DATABASE IF EXISTS `{near}`; CREATE DATABASE `{near}`; CREATE TABLE `{near}`.customers (id INT)")
    mariadb(f"DROP USER IF EXISTS '{CLERK}'@'%'")
    literal = CLERK_PASSWORD.replace("\\", "\\\\").replace("'", "\\'")
    mariadb(f"CREATE USER '{CLERK}'@'%' IDENTIFIED BY '{literal}'")
    assert not runs_as(CLERK, CLERK_PASSWORD, f"SELECT COUNT(*) FROM {SHOP}.customers")
    program = start(programs)
    window = open_connection(program)

    # The account from the explorer's list of users, opened with Edit.
    click(window_button(window, "User"))
    select_in_list(find(find(window, "tree table", "Objects", timeout=60, rows=False), "list"), f"{CLERK}@%")
    name = appears(window, lambda: click(window_button(window, "Edit")), "text", "User name", rows=False)
    sheet = account_editor(name)
    expect_all_named(sheet)

    # Database tab (tabs have no action on the accessibility bus: from the keyboard), the shop
    # found in the database drop-down's search, added.
    show_page(sheet, "Database")
    choose_in_drop_down(sheet, "Database", SHOP)
    click(find(sheet, "push button", "Add database privileges"))
    group = find(sheet, "list", SHOP, timeout=30)
    # The privilege's switch (GTK 4.8 names it twice: by the row's title and by its own name).
    select = wait_until(lambda: next((c for c in query_all(group, "check box") if c.name in ("Select", "Select Select")),
                                     None), lambda: f"{describe(group)} // check box:Select")
    click(select)
    # Saved only once the switch reads on (the press goes through the accessibility bus).
    wait_until(lambda: select.getState().contains(pyatspi.STATE_CHECKED), lambda: f"{describe(select)} to be on")
    click(find(sheet, "push button", "Save"))
    wait_until(lambda: runs_as(CLERK, CLERK_PASSWORD, f"SELECT COUNT(*) FROM {SHOP}.customers"),
               "SELECT on the shop for the account")
    assert not runs_as(CLERK, CLERK_PASSWORD, f"INSERT INTO {SHOP}.customers VALUES (9, 'Zoe', NULL)")
    assert not runs_as(CLERK, CLERK_PASSWORD, f"SELECT COUNT(*) FROM `{near}`.customers")
    mariadb(f"DROP USER IF EXISTS '{CLERK}'@'%'")
    mariadb(f"DROP DATABASE IF EXISTS `{near}`")

# --- design_view --------------------------------------------------------------------------------

VIEW = "e2e_anvils"
VIEW_DEFINITION = "View definition"


def split_menu_item(program, window, button, item):
    """Presses an item of a split button's menu: the arrow (the menu button's own inner button,
    which has the click action) opens the menu."""
    split = window_button(window, button).parent
    arrow = wait_until(lambda: next((b for b in query_all(split, "push button", "More options")
                                     if b.parent is not None and b.parent.name == "More options"), None),
                       lambda: f"{describe(split)} // the arrow's inner push button:More options")
    click(arrow)
    click(menu_item(program.app, item))


def view_designer(editor):
    """The SQL view designer around its definition editor (its toolbar has Data preview)."""
    return worksheet_holding(editor, "Data preview")


def design_view(programs):
    make_shop()
    mariadb(f"DROP VIEW IF EXISTS `{SHOP}`.`{VIEW}`")
    # The earlier steps' worksheets are not brought back here (the worksheets step's matter).
    for folder, _, files in os.walk(home_dir()):
        if "layout.json" in files:
            os.remove(os.path.join(folder, "layout.json"))
    program = start(programs)
    window = open_connection(program)

    # "New View" from the menu of the toolbar's new-query button; a SELECT typed with completion.
    editor = appears(window, lambda: split_menu_item(program, window, "Create query view", "New View"), "text",
                     VIEW_DEFINITION, rows=False)
    sheet = view_designer(editor)
    expect_all_named(sheet)
    tab_to(editor)
    type_text("SELECT sku, title FROM prod")
    wait_until(lambda: "products" in proposals(editor), "products among the proposals", timeout=60)
    press("Return")
    wait_until(lambda: "FROM products" in text_of(editor), "the proposal taken into the definition")
    type_text(" WHERE sku = 'A-1'")

    # Data preview shows the rows.
    click(find(sheet, "push button", "Data preview"))
    grid = find(sheet, "tree table", "Data", timeout=60)
    find(grid, "label", "Anvil", timeout=60)

    # Saved under the name the question asks for.
    save_designer(program, sheet, VIEW)
    wait_until(lambda: mariadb(f"SELECT COUNT(*) FROM information_schema.VIEWS WHERE TABLE_SCHEMA = '{SHOP}' "
                               f"AND TABLE_NAME = '{VIEW}'") == [["1"]], "the view on the server")
    assert mariadb(f"SELECT title FROM `{SHOP}`.`{VIEW}`") == [["Anvil"]]

    # Edited again and not saved; the program closed: the layout keeps the edit in a backup.
    edited = "SELECT sku, title FROM products WHERE sku = 'B-2'"
    set_text(editor, edited)
    click(window_button(window, "Close"))
    status = program.wait_ended()
    assert status == 0, f"exit status {status}"
    layouts = [os.path.join(d, "layout.json") for d, _, files in os.walk(home_dir()) if "layout.json" in files]
    assert len(layouts) == 1, layouts
    with open(layouts[0]) as f:
        records = [r for r in json.load(f)["views"] if r["view"] == "TavrinObjectsStandardView"]
    assert len(records) == 1 and records[0]["dirty"] and records[0]["content"] == VIEW, records
    assert os.path.basename(os.path.dirname(records[0]["filename"])) == "AutoSave", records
    with open(records[0]["filename"]) as f:
        assert f.read() == edited

    # Started again, the designer comes back with the edit, not with the server's text.
    program = start(programs)
    window = open_connection(program)
    editor = wait_until(lambda: next((e for e in query_all(window, "text", VIEW_DEFINITION)), None),
                        "the view designer back", timeout=60)
    wait_until(lambda: text_of(editor) == edited, "the unsaved definition back in its designer", timeout=60)
    # The server still has the saved view.
    assert mariadb(f"SELECT title FROM `{SHOP}`.`{VIEW}`") == [["Anvil"]]


def choose_in_drop_down(sheet, label, text):
    """Picks text in a searching drop-down: its button opens it with the keyboard focus on its
    list, the search named like it takes the text and narrows the list, Enter takes the first
    name left."""
    button = find(sheet, "push button", label)
    click(button)
    search = find(button.parent, "entry", label)
    listing = find(button.parent, "list", label)
    set_text(search, text)
    wait_until(lambda: (lambda names: names and all(n.startswith(text) for n in names))(label_texts(listing)),
               f"the {label} list narrowed to {text}")
    press("Return")
    wait_until(lambda: query(button, "label", text), f"{label} showing {text}")


def choose_in_combo(sheet, label, downs):
    """Picks the entry `downs` rows below the current one in a combo box from the keyboard:
    Space opens its list on the current entry, arrows move, Enter takes one."""
    tab_to(find(sheet, "push button", label))
    press("space")
    for _ in range(downs):
        press("Down")
    press("Return")


def index_is_unique(table, index):
    return mariadb(f"SELECT DISTINCT NON_UNIQUE FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '{SHOP}' "
                   f"AND TABLE_NAME = '{table}' AND INDEX_NAME = '{index}'") == [["0"]]


TRIGGER = "e2e_orders_gone"
TRIGGER_BODY = "SET @e2e_gone = OLD.id"


def design_index_trigger(programs):
    fresh_shop()
    program = start(programs)
    window = open_connection(program)

    # An index of orders made UNIQUE from its designer (orders' customers are all different).
    select_in_list(explorer(window, "Index"), "customer_id")
    kind = appears(window, lambda: click(window_button(window, "Edit")), "push button", "Type", rows=False)
    sheet = worksheet_holding(kind, "Save")
    wait_until(lambda: query(sheet, "label", "orders"), "the index's table in its designer")
    expect_all_named(sheet)
    # The type list is "", FULLTEXT, SPATIAL, UNIQUE.
    choose_in_combo(sheet, "Type", 3)
    save_designer(program, sheet)
    wait_until(lambda: index_is_unique("orders", "customer_id"), "the index made unique on the server")

    # A new trigger on orders: its table chosen, its body typed, its name given when saved.
    explorer(window, "Trigger")
    body = appears(window, lambda: click(window_button(window, "Append")), "text", "Trigger body", rows=False)
    sheet = worksheet_holding(body, "Save")
    expect_all_named(sheet)
    choose_in_drop_down(sheet, "Table name", "orders")
    set_text(body, TRIGGER_BODY)
    save_designer(program, sheet, TRIGGER)
    wait_until(lambda: mariadb(f"SELECT EVENT_OBJECT_TABLE, ACTION_STATEMENT FROM information_schema.TRIGGERS "
                               f"WHERE TRIGGER_SCHEMA = '{SHOP}' AND TRIGGER_NAME = '{TRIGGER}'")
               == [["orders", TRIGGER_BODY]], "the new trigger on the server")
    assert index_is_unique("orders", "customer_id")


# --- 16 -----------------------------------------------------------------------------------------

NEW_DATABASE = chain_named("e2e new db")
DATABASE_COMMENT = "made in the first hour; it's kept"


def database_list(program, window):
    """The explorer's list of databases, from the toolbar's "Others" menu (opened from the
    keyboard: GTK 4.8 gives a menu button no accessible action)."""
    tab_to(window_button(window, "Others"))
    press("Return")
    click(menu_item(program.app, "Database"))
    return find(find(window, "tree table", "Objects", timeout=60, rows=False), "list")


def schema_row(database):
    return mariadb("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME, SCHEMA_COMMENT "
                   f"FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '{database}'")


def design_database(programs):
    # The earlier steps' worksheets stay closed (an earlier run's sheet of this database, dropped
    # since, would come back too).
    fresh_shop()
    mariadb(f"DROP DATABASE IF EXISTS `{NEW_DATABASE}`")
    program = start(programs)
    window = open_connection(program)

    # A new database: its name with a space, utf8mb4 and a comment.
    database_list(program, window)
    name = appears(window, lambda: click(window_button(window, "Append")), "text", "Database name", rows=False)
    sheet = worksheet_holding(name, "Save")
    expect_all_named(sheet)
    set_text(name, NEW_DATABASE)
    choose_in_drop_down(sheet, "Character set", "utf8mb4")
    # The set's collations come in the background; its default stays chosen.
    set_text(find(sheet, "text", "Comment"), DATABASE_COMMENT)
    click(find(sheet, "push button", "Save"))
    wait_until(lambda: schema_row(NEW_DATABASE) and schema_row(NEW_DATABASE)[0][0] == "utf8mb4",
               "the new database on the server")
    assert schema_row(NEW_DATABASE)[0][2] == DATABASE_COMMENT, schema_row(NEW_DATABASE)

    # Opened again from the list, its collation changed.
    # (The sheet that made it designs it from then on: Edit brings that sheet back.)
    select_in_list(database_list(program, window), NEW_DATABASE)
    click(window_button(window, "Edit"))
    sheet = worksheet_holding(find(window, "text", "Database name"), "Save")
    # Its collation shows once the set's collations came.
    collation = schema_row(NEW_DATABASE)[0][1]
    wait_until(lambda: query(find(sheet, "push button", "Collation"), "label", collation),
               f"{collation} in the database's designer")
    choose_in_drop_down(sheet, "Collation", "utf8mb4_unicode_ci")
    click(find(sheet, "push button", "Save"))
    wait_until(lambda: schema_row(NEW_DATABASE) == [["utf8mb4", "utf8mb4_unicode_ci", DATABASE_COMMENT]],
               "the collation changed on the server")
    mariadb(f"DROP DATABASE IF EXISTS `{NEW_DATABASE}`")


# --- export -------------------------------------------------------------------------------------

EXPORT_DATA = "Export data to clipboard or file"


def export_page_csv(programs):
    """The customers page written as CSV from the table-data builder: Python's csv reader gets the
    server's rows back, NULL as the empty bare field and the column names first."""
    import csv
    make_shop()
    program = start(programs)
    window = open_connection(program)
    grid = open_table_data(window, "customers", "Ada")
    target = os.path.join(work_dir(), "customers.csv")
    if os.path.exists(target):
        os.remove(target)
    page = worksheet_holding(grid, EXPORT_DATA)
    click(find(page, "push button", EXPORT_DATA))
    set_text(find(page, "text", "Export file"), target)
    click(find(page, "push button", "Export"))
    wait_until(lambda: os.path.exists(target), "the exported file")
    with open(target, newline="", encoding="utf-8") as f:
        got = list(csv.reader(f))
    columns = [r[0] for r in mariadb("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                     f"'{SHOP}' AND TABLE_NAME = 'customers' ORDER BY ORDINAL_POSITION")]
    expected = [columns] + [["" if v is None else v for v in row] for row in table_rows("customers", "id")]
    assert got == expected, (got, expected)


def export_page_json(programs):
    """The products page written as JSON from the table-data builder: Python's json reading of the
    file gives the server's rows, the price as the exact decimal and the NULL note as null."""
    import decimal
    import json
    make_shop()
    program = start(programs)
    window = open_connection(program)
    # The customers page of the step before comes back too, with a grid and a builder of the same
    # names: the products page's are the ones to use.
    grid = open_table_data(window, "products", "Anvil")
    page = worksheet_holding(grid, EXPORT_DATA)
    target = os.path.join(work_dir(), "products.json")
    if os.path.exists(target):
        os.remove(target)
    click(find(page, "push button", EXPORT_DATA))
    # The formats are CSV, TSV, JSON, ...
    choose_in_combo(page, "Export format", 2)
    set_text(find(page, "text", "Export file"), target)
    click(find(page, "push button", "Export"))
    wait_until(lambda: os.path.exists(target), "the exported file")
    with open(target, encoding="utf-8") as f:
        got = json.load(f, parse_float=decimal.Decimal)["RECORDS"]
    rows = server_rows("products", ["sku", "title", "price", "note"], "sku")
    expected = [{"sku": sku, "title": title, "price": decimal.Decimal(price), "note": note}
                for sku, title, price, note in rows]
    assert got == expected, (got, expected)
    assert [str(r["price"]) for r in got] == [r[2] for r in rows], got


def documents_folder():
    """The home folder's Documents folder, named in the user-dirs file as a desktop session does."""
    folder = os.path.join(home_dir(), "Documents")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(home_dir(), "config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOCUMENTS_DIR="$HOME/Documents"\n')
    return folder


WIZARD = "Data export"


def wizard_page(wizard, title, timeout=None, name=WIZARD):
    """Waits for the wizard to show a page (its window is titled after it) and checks that every
    control there has a name: the pages not shown are out of the accessible tree."""
    wait_until(lambda: wizard.name == f"{title} - {name}", f"the wizard's page {title} (showing {wizard.name!r})",
               timeout)
    expect_all_named(wizard)


def export_wizard(programs):
    """The export wizard from the workspace toolbar, by keyboard and accessible names only: CSV into
    the Documents folder, customers and products ticked, Next to the summary; each file reads
    back with Python's csv reader as the server's rows (NULL as the empty field, no title row)."""
    import csv
    make_shop()
    documents = documents_folder()
    tables = {"customers": ["id", "name", "city"], "products": ["sku", "title", "price", "note"]}
    targets = {t: os.path.join(documents, f"{t}.csv") for t in tables}
    for path in targets.values():
        if os.path.exists(path):
            os.remove(path)
    program = start(programs)
    window = open_connection(program)
    # The wizard lists the tables of the schema selected in the object tree.
    tree = object_tree(window)
    select_tree_row(tree, tree_row(tree, SHOP))
    click(window_button(window, "Export data to local file"))
    wizard = program.window(None, contains=WIZARD)

    wizard_page(wizard, "Format & folder")
    find(find(wizard, "combo box", "Data format"), "label", "Comma separated values")
    assert text_of(find(wizard, "text", "Export to file path")) == documents
    nxt = find(wizard, "push button", "Next")
    click(nxt)

    wizard_page(wizard, "Select tables")
    for table in tables:
        switch = find(wizard, name=f"Export {table}", timeout=60)
        tab_to(switch)
        press("space")
        wait_until(lambda: switch.getState().contains(pyatspi.STATE_CHECKED), f"{table} ticked")
    # Ticking names each file in that folder.
    for table, path in targets.items():
        wait_until(lambda: text_of(find(wizard, "text", f"File of {table}")) == path, f"the file of {table}")
    click(nxt)
    wizard_page(wizard, "Mapping columns")
    click(nxt)
    wizard_page(wizard, "Format(DSV) options")
    click(nxt)
    wizard_page(wizard, "Process progress")
    log_view = find(wizard, "text", "Data process log")
    wait_until(lambda: "The export ended: 2 of 2 objects exported." in text_of(log_view), "the run to end",
               timeout=120)
    click(nxt)
    wizard_page(wizard, "Process summary")
    for table, path in targets.items():
        find(wizard, "label", contains=f"Exported {table} to {path}.")

    for table, columns in tables.items():
        with open(targets[table], newline="", encoding="utf-8") as f:
            got = list(csv.reader(f))
        expected = [["" if v is None else v for v in row] for row in server_rows(table, columns, columns[0])]
        assert got == expected, (table, got, expected)


IMPORT_WIZARD = "Data import"


def import_wizard(programs):
    """The customers file the export wizard wrote goes back into the emptied table through the
    import wizard, opened from the toolbar's "Import" on the table selected in the object tree: the
    file typed, Next to the summary; CHECKSUM TABLE is as before."""
    source = os.path.join(documents_folder(), "customers.csv")
    assert os.path.exists(source), f"{source} (written by the export wizard's step)"
    make_shop()
    before = mariadb(f"CHECKSUM TABLE `{SHOP}`.`customers`")[0][1]
    mariadb(f"DELETE FROM `{SHOP}`.`customers`")
    program = start(programs)
    window = open_connection(program)
    tree = object_tree(window)
    expand(tree_row(tree, SHOP))
    expand(tree_row(tree, "Tables", after=SHOP))
    select_tree_row(tree, tree_row(tree, "customers", after=SHOP))
    click(window_button(window, "Import data into database"))
    wizard = program.window(None, contains=IMPORT_WIZARD)

    wizard_page(wizard, "Source file", name=IMPORT_WIZARD)
    set_text(find(wizard, "text", "Import from file"), source)
    nxt = find(wizard, "push button", "Next")
    click(nxt)
    wizard_page(wizard, "Format(DSV) options", name=IMPORT_WIZARD)
    # The file has no header line, and "First row is header" starts off.
    click(nxt)
    wizard_page(wizard, "Data preview", name=IMPORT_WIZARD)
    grid = find(wizard, "tree table", "Data preview", timeout=60)
    find(grid, "label", "O'Neil", timeout=60)
    click(nxt)
    wizard_page(wizard, "Mapping columns", name=IMPORT_WIZARD)
    click(nxt)
    wizard_page(wizard, "Process progress", name=IMPORT_WIZARD)
    log_view = find(wizard, "text", "Data process log")
    wait_until(lambda: "Imported 4 rows; 0 rows failed." in text_of(log_view), "the run to end", timeout=120)
    click(nxt)
    wizard_page(wizard, "Process summary", name=IMPORT_WIZARD)
    find(wizard, "label", contains=f"Imported 4 rows into `{SHOP}`.`customers`.")
    assert mariadb(f"CHECKSUM TABLE `{SHOP}`.`customers`")[0][1] == before


# --- data dictionary ----------------------------------------------------------------------------

def generate_document(programs):
    """The data dictionary of the fixture database from the workspace toolbar's "Document": "a"
    in the list checks every table, Generate writes the HTML file, "No" leaves it unopened; the
    file names each table and the columns the server reports for it."""
    from html.parser import HTMLParser
    make_shop()
    target = os.path.join(work_dir(), f"{SHOP}-dictionary.html")
    if os.path.exists(target):
        os.remove(target)
    program = start(programs)
    window = open_connection(program)
    click(window_button(window, "Generate schema document"))
    dialog = program.window("Generate document")
    objects = find(dialog, "tree table", "Objects", timeout=60)
    find(objects, "label", "products")
    expect_all_named(dialog)
    checks = [find(objects, "check box", f"{SHOP}.{t}") for t in ("customers", "orders", "products")]
    # The key goes to the list wherever the focus is inside it.
    tab_to(objects)
    press("a")
    wait_until(lambda: all(c.getState().contains(pyatspi.STATE_CHECKED) for c in checks), "every table checked")
    set_text(find(dialog, "text", "File path"), target)
    click(find(dialog, "push button", "Generate"))
    question = program.window(None, role="dialog", contains="do you want to open it?", timeout=60)
    click(button_named(question, "No", "No No"))
    program.window_gone("dialog", contains="do you want to open it?")

    class Texts(HTMLParser):
        def __init__(self):
            super().__init__()
            self.texts = []

        def handle_data(self, data):
            self.texts.append(data.strip())

    page = Texts()
    with open(target, encoding="utf-8") as f:
        page.feed(f.read())
    for table in ("customers", "orders", "products"):
        assert f"{SHOP}.{table}" in page.texts, (table, page.texts[:40])
        for (column,) in mariadb(f"SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '{SHOP}' "
                                 f"AND TABLE_NAME = '{table}'"):
            assert column in page.texts, (table, column)


# --- model --------------------------------------------------------------------------------------

def model_canvas(window):
    return find(window, name="Diagram", timeout=60, rows=False)


def model_tab_marked(window, title="Model"):
    """Whether the document tab of that title shows the modified mark: libpanel gives the tab an
    indicator, a button without a name of its own beside the tab's "Close tab" (GTK leaves a
    hidden one out of the accessible tree)."""
    for label in query_all(window, "label", title):
        tab = label.parent.parent if label.parent is not None else None
        if tab is None or tab.name != "AdwTab":
            continue
        if any(b.name != "Close tab" for b in query_all(tab, "push button")):
            return True
    return False


def model_comes_back(programs):
    """A model drawn in a new model tab and never saved comes back after a restart: the toolbar's
    "ER Model" (the tools' "Model"), the model toolbar's "Note", Return on the canvas places the
    note; the program closed from its window and started again shows the tab marked modified with
    the note; Control+S names it "kept" and writes it into the Models folder."""
    import zipfile
    for folder, _, files in os.walk(home_dir()):
        for name in files:
            if name.startswith("kept"):
                os.remove(os.path.join(folder, name))
    program = start(programs)
    window = open_connection(program)
    note = appears(window, lambda: click(window_button(window, "ER Model")), "push button", "Note", rows=False)
    canvas = model_canvas(window)
    expect_all_named(worksheet_holding(note, "Print preview"))
    click(note)
    tab_to(canvas)
    press("Return")
    wait_until(lambda: canvas.description.startswith("1 note"), "the note on the canvas")
    click(window_button(window, "Close"))
    status = program.wait_ended()
    assert status == 0, f"exit status {status}"

    program = start(programs)
    window = open_connection(program)
    canvas = model_canvas(window)
    wait_until(lambda: model_tab_marked(window), "the model's tab marked modified")
    wait_until(lambda: canvas.description.startswith("1 note"), "the note back on the canvas")
    saved = [save_model_as(program, canvas, "kept")]
    # Saved, the tab takes the file's name and loses its mark.
    wait_until(lambda: query(window, "label", os.path.basename(saved[0])) and not model_tab_marked(
        window, os.path.basename(saved[0])), "the tab named after the file, unmarked")
    with zipfile.ZipFile(saved[0]) as model:
        document = json.loads(model.read("content.json"))
    assert [n.get("kind") for n in document["nodes"]] == [4], (saved[0], document)  # one note


# --- data synchronization -----------------------------------------------------------------------

SYNC_WIZARD = "Data synchronization"


def choose_in_row(program, row, text):
    """Picks `text` in a combo row (a database or schema list of the connection page): Space opens
    its list on the current entry, arrows move the focus to `text`, Enter takes it."""
    if query(row, "label", text):
        return
    tab_to(row)
    press("space")
    # The list is the row's own popover.
    item = wait_until(lambda: next((i for i in query_all(row, "list item") if query(i, "label", text)), None),
                      lambda: f"{text} in the opened list of {describe(row)}")
    move_to(item)
    press("Return")
    wait_until(lambda: query(row, "label", text), lambda: f"{describe(row)} showing {text}")


def data_sync(programs):
    """The stock copy of the shop brought in line through "Data synchronization" in the toolbar's
    Transfer menu: one customer changed, one missing and one extra on the stock side; the shop as
    source and the stock as target, customers ticked, Delete ticked on the result, Next to the run;
    CHECKSUM TABLE of customers is then the same on both."""
    make_shop()
    make_shop(STOCK)
    mariadb(f"UPDATE `{STOCK}`.customers SET city = 'Leeds' WHERE id = 1; "
            f"DELETE FROM `{STOCK}`.customers WHERE id = 2; "
            f"INSERT INTO `{STOCK}`.customers VALUES (5, 'Eve', 'Oslo')")
    before = mariadb(f"CHECKSUM TABLE `{SHOP}`.`customers`")[0][1]
    assert mariadb(f"CHECKSUM TABLE `{STOCK}`.`customers`")[0][1] != before
    program = start(programs)
    window = open_connection(program)
    split_menu_item(program, window, "Data transfer", SYNC_WIZARD)
    wizard = program.window(None, contains=SYNC_WIZARD)
    wizard_page(wizard, "Connections", name=SYNC_WIZARD)
    # The saved connection on both sides; its databases listed in each side's "Database".
    source_db, target_db = wait_until(lambda: (lambda rows: rows if len(rows) == 2 else None)(
        query_all(wizard, "combo box", "Database")), "a Database list on each side")
    wait_until(lambda: query(target_db, "list item"), "the target's databases listed", timeout=60)
    choose_in_row(program, source_db, SHOP)
    choose_in_row(program, target_db, STOCK)
    nxt = find(wizard, "push button", "Next")
    click(nxt)

    wizard_page(wizard, "Table mapping", name=SYNC_WIZARD)
    tick(find(wizard, "check box", "Synchronize customers", timeout=60))
    click(nxt)

    wizard_page(wizard, "Result preview", name=SYNC_WIZARD)
    find(wizard, "label", contains="rows compared", timeout=120)
    # Inserting and updating start ticked; deleting the extra row must be chosen.
    tick(find(wizard, "check box", "Delete rows from customers"))
    click(nxt)

    wizard_page(wizard, "Deployment script", name=SYNC_WIZARD)
    click(nxt)
    wizard_page(wizard, "Message output", name=SYNC_WIZARD)
    log_view = find(wizard, "text", "Message")
    wait_until(lambda: "Synchronized:" in text_of(log_view), "the run to end", timeout=120)
    shop, stock = (mariadb(f"CHECKSUM TABLE `{db}`.`customers`")[0][1] for db in (SHOP, STOCK))
    assert shop == before, "the source is left as it was"
    assert stock == shop, mariadb(f"SELECT * FROM `{STOCK}`.customers ORDER BY id")
# --- transfer and structure synchronization -----------------------------------------------------

TRANSFER = "Data transfer"


def list_item_of(node):
    while node is not None and node.roleName != "list item":
        node = node.parent
    return node


def choose_in_combo_row(group, title, text):
    """Picks an entry of a combo row (a titled row whose value opens a list) from the keyboard:
    Space opens the list with the focus on the current entry, arrows move to the entry, Enter
    takes it."""
    row = find(group, "combo box", title)
    tab_to(row)
    press("space")
    popover = find(row, "filler", "GtkPopover")
    item = list_item_of(find(popover, "label", text))
    items = query_all(popover, "list item")
    here = next((i for i, e in enumerate(items) if focus_in(e)), 0)
    there = next(i for i, e in enumerate(items) if same(e, item))
    move_to(item, "Up" if there < here else "Down")
    press("Return")
    shown = query_all(row, "list")[0]  # the value beside the title; the popover's list follows
    wait_until(lambda: query(shown, "label", text), lambda: f"{title} of {describe(group)} showing {text}")


def wizard_connections(wizard, name, source, target):
    """The transform wizard's first page: the e2e connection on both sides (the tab's is already
    the source), the two databases."""
    wizard_page(wizard, "Connections", name=name)
    sides = {side: find(wizard, "list", side) for side in ("Source", "Target")}
    find(find(sides["Source"], "combo box", "Connection"), "label", CONNECTION)
    choose_in_combo_row(sides["Source"], "Database", source)
    # The transfer's target starts empty; the synchronization's lists the source's kind only, and
    # a list of one has no choice to make.
    if not query(query_all(find(sides["Target"], "combo box", "Connection"), "list")[0], "label", CONNECTION):
        choose_in_combo_row(sides["Target"], "Connection", CONNECTION)
    # The target's databases are listed once its connection opened.
    database = find(sides["Target"], "combo box", "Database")
    wait_until(lambda: any(not nameless(n) for n in label_texts(query_all(database, "list")[0])),
               "the target's databases")
    choose_in_combo_row(sides["Target"], "Database", target)


def top_window(program, name, what):
    """A window of the program whose title contains name (its windows only: a search of the
    whole tree is slow)."""
    return wait_until(lambda: next((w for w in program.frames() if name in (w.name or "")), None), what, timeout=60)


def past_connections(programs, name, open_wizard):
    """The program on the e2e connection, the transform wizard called name opened from its window
    by open_wizard(program, window), the fixture database its source and the copy its target,
    Next pressed; returns the program, the wizard and its Next."""
    program = start(programs)
    window = open_connection(program)
    open_wizard(program, window)
    wizard = top_window(program, name, f"the wizard {name}")
    wizard_connections(wizard, name, SHOP, STOCK)
    nxt = find(wizard, "push button", "Next")
    click(nxt)
    return program, wizard, nxt


def run_ended(wizard):
    """The output page's last line, once the run ended; None before."""
    text = text_of(find(wizard, "text", "Message"))
    return next((line for line in text.splitlines() if line.startswith("The run ended:")), None)


def transfer_wizard(programs):
    """Two tables of the fixture database copied into another database of the same server through
    the transfer wizard, from the workspace toolbar's "Data transfer": the e2e connection on both
    sides, the tables ticked in the objects tree; the run, which empties the target's customers
    of an older row first, confirmed. CHECKSUM TABLE of each is the source's."""
    make_shop()
    mariadb(f"DROP DATABASE IF EXISTS `{STOCK}`; CREATE DATABASE `{STOCK}`; "
            f"CREATE TABLE `{STOCK}`.customers LIKE `{SHOP}`.customers; "
            f"INSERT INTO `{STOCK}`.customers VALUES (9, 'Stale', NULL);")
    program, wizard, nxt = past_connections(programs, TRANSFER,
                                            lambda program, window: click(window_button(window, TRANSFER)))

    wizard_page(wizard, "Choose objects", name=TRANSFER)
    objects = find(wizard, "list", "Objects")
    # The source database opens at once; below it its schema of the same name.
    expand(tree_row(objects, SHOP, after=SHOP, timeout=60))
    expand(tree_row(objects, "Tables", after=SHOP, timeout=60))
    for table in ("customers", "products"):
        tick(find(objects, "check box", table, timeout=60))
    click(nxt)

    wizard_page(wizard, "Summary", name=TRANSFER)
    summary = find(wizard, "tree table", "Summary")
    for table in ("customers", "products"):
        find(summary, "label", f"{STOCK}.{table}")
    click(nxt)
    question = top_window(program, "Start the transfer?", "the question before the run")
    # It names what the run empties, and only that.
    find(question, "label", contains=f"{STOCK}.customers")
    assert query(question, "label", contains=f"{STOCK}.products") is None
    click(button_named(question, "Start", "Start Start"))
    program.window_gone("dialog", contains="Start the transfer?")

    wizard_page(wizard, "Message output", name=TRANSFER)
    ended = wait_until(lambda: run_ended(wizard), "the run to end", timeout=120)
    assert ended.endswith(" 0 failed."), ended
    click(find(wizard, "push button", "Close"))
    program.window_gone("frame", contains=TRANSFER)
    assert shop_tables(STOCK) == ["customers", "products"]
    source = checksums(SHOP)
    assert checksums(STOCK) == {f"{STOCK}.{t}": source[f"{SHOP}.{t}"] for t in ("customers", "products")}


SYNC = "Structure synchronization"


def create_table(database, table):
    """SHOW CREATE TABLE's statement whole (the client's raw output splits it at its lines)."""
    rows = mariadb(f"SHOW CREATE TABLE `{database}`.`{table}`")
    return "\n".join("\t".join(f if f is not None else "NULL" for f in row) for row in rows).split("\t", 1)[1]


def tick_in_list(listing, check):
    """Ticks the check box of a list's row: Tab leaves a list after one row, so arrows go to the
    row and Tab into it."""
    row = row_of(check)
    tab_to(listing)
    rows = query_all(listing, "table row")
    here = next((i for i, r in enumerate(rows) if focus_in(r)), 0)
    there = next(i for i, r in enumerate(rows) if same(r, row))
    move_to(row, "Up" if there < here else "Down")
    tick(check)


def structure_sync(programs):
    """A copy of the fixture database that lost a column and a table and gained a table of its
    own made like the fixture again with the structure synchronization wizard, from the toolbar's
    "Data transfer" menu: the e2e connection on both sides, the three differences ticked, the
    deployment script reviewed (it names each), the run; SHOW CREATE TABLE of every table is then
    the same in both databases."""
    make_shop()
    make_shop(STOCK)
    mariadb(f"ALTER TABLE `{STOCK}`.products DROP COLUMN note; DROP TABLE `{STOCK}`.orders; "
            f"CREATE TABLE `{STOCK}`.extra (id INT PRIMARY KEY);")
    program, wizard, nxt = past_connections(
        programs, SYNC, lambda program, window: split_menu_item(program, window, TRANSFER, SYNC))

    wizard_page(wizard, "Result preview", name=SYNC)
    compared = find(wizard, "tree table", "Compared objects")
    for table in ("extra", "orders", "products"):
        tick_in_list(compared, find(compared, "check box", f"Synchronize {table}", timeout=60))
    click(nxt)

    wizard_page(wizard, "Deployment script", name=SYNC)
    script = find(wizard, "text", "Deployment script")
    wait_until(lambda: all(w in text_of(script) for w in ("`note`", "`orders`", "`extra`")),
               "the script naming the new column, the new table and the dropped one")
    click(nxt)

    wizard_page(wizard, "Message output", name=SYNC)
    ended = wait_until(lambda: run_ended(wizard), "the run to end", timeout=120)
    assert ended.endswith(" 0 failed."), ended
    click(find(wizard, "push button", "Close"))
    assert shop_tables(STOCK) == shop_tables(SHOP)
    for table in shop_tables(SHOP):
        assert create_table(STOCK, table) == create_table(SHOP, table), (table, create_table(STOCK, table))
def remove_home_files(*names):
    """Removes the files of those names anywhere under the home folder (left by an earlier run)."""
    for folder, _, files in os.walk(home_dir()):
        for name in files:
            if name in names:
                os.remove(os.path.join(folder, name))


CANVAS = "Diagram"  # the canvas (the inspector's Diagram tab is a label of that name)


def new_model(window):
    """A new model worksheet from the toolbar's "ER Model"; returns the worksheet and its canvas."""
    note = appears(window, lambda: click(window_button(window, "ER Model")), "push button", "Note", rows=False)
    sheet = note.parent
    while query(sheet, "filler", CANVAS) is None:
        sheet = sheet.parent
        assert sheet is not None and sheet.roleName != "frame", f"no model worksheet around {describe(note)}"
    return sheet, query(sheet, "filler", CANVAS)


def save_model_as(program, canvas, name):
    """Control+S on the canvas of a model never saved: the Save file chooser takes the name; returns
    the file written into a Models folder under the home folder."""
    tab_to(canvas)
    combo("<Control>s")
    chooser = program.window("Save file", role=None)
    set_text(find(chooser, "text", "Name:"), name)
    click(button_named(chooser, "Save", "Save Save", "_Save"))
    program.window_gone(name="Save file")
    return wait_until(lambda: next((os.path.join(d, f) for d, _, files in os.walk(home_dir()) for f in files
                                    if f == f"{name}.tvm" and os.path.basename(d) == "Models"), None),
                      f"{name}.tvm in a Models folder under the home folder")


def model_document(path):
    import zipfile
    with zipfile.ZipFile(path) as model:
        return json.loads(model.read("content.json"))


def document_tab(window, title):
    """The document tab (libpanel's AdwTab) that shows title."""
    def lookup():
        for label in query_all(window, "label", title):
            tab = label.parent.parent if label.parent is not None else None
            if tab is not None and tab.name == "AdwTab":
                return tab
        return None
    return wait_until(lookup, f"the document tab {title}")


def model_pane(window):
    """The Models pane's file tree, brought to the front with the left frame's "Model" tab."""
    click(find(window, "page tab", "Model"))

    def lookup():
        for files in query_all(window, "tree table", "Files"):
            node = files.parent
            while node is not None and node.roleName != "frame":
                if node.description == "Model repository":
                    return files
                node = node.parent
        return None
    return wait_until(lookup, "the Models pane's tree table:Files")


def is_png(path):
    """A whole PNG file: the signature, a header chunk first, the end chunk last."""
    with open(path, "rb") as f:
        data = f.read()
    return (len(data) > 8 + 25 + 12 and data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
            and data[-8:-4] == b"IEND")


def model_file(programs):
    """A model saved to a file, opened again and exported: a note placed on a new model, Control+S
    names it "notes" in the connection's Models folder; its tab closed, the Models pane's menu
    (Menu key, "Open") on notes.tvm brings the note back; Control+Alt+S exports "notes.png" into
    Documents, a whole PNG file."""
    forget_worksheets()
    remove_home_files("notes.tvm", "notes.png")
    documents = documents_folder()
    program = start(programs)
    window = open_connection(program)
    sheet, canvas = new_model(window)
    click(find(sheet, "push button", "Note"))
    tab_to(canvas)
    press("Return")
    wait_until(lambda: canvas.description.startswith("1 note;"), "the note on the canvas")
    saved = save_model_as(program, canvas, "notes")
    assert [n.get("kind") for n in model_document(saved)["nodes"]] == [4], saved  # one note

    # Saved, the tab closes without a question.
    click(find(document_tab(window, "notes.tvm"), "push button", "Close tab"))
    wait_until(lambda: not query_all(window, "filler", CANVAS), "the model's tab to close")

    files = model_pane(window)
    select_in_list(files, "notes.tvm")
    press("Menu")
    click(menu_item(program.app, "Open"))
    canvas = find(window, "filler", CANVAS, timeout=60)
    wait_until(lambda: canvas.description.startswith("1 note;"), "the note back from the file")
    document_tab(window, "notes.tvm")

    target = os.path.join(documents, "notes.png")
    tab_to(canvas)
    combo("<Control><Alt>s")
    chooser = program.window("Export model", role=None)
    set_text(find(chooser, "text", "Name:"), "notes.png")
    click(button_named(chooser, "Save", "Save Save", "_Save"))
    program.window_gone(name="Export model")
    wait_until(lambda: os.path.exists(target) and is_png(target), f"a whole PNG file at {target}", timeout=60)


def draw_model(programs):
    """Elements drawn from the keyboard on a new model: the toolbar's "Note", Return on the canvas
    places it; Control+A, Control+C, Control+V make two notes; Delete removes the selection."""
    forget_worksheets()
    program = start(programs)
    window = open_connection(program)
    sheet, canvas = new_model(window)
    click(find(sheet, "push button", "Note"))
    tab_to(canvas)
    press("Return")
    wait_until(lambda: canvas.description.startswith("1 note;"), "the note on the canvas")
    for keys in ("<Control>a", "<Control>c", "<Control>v"):
        combo(keys)
    wait_until(lambda: canvas.description.startswith("2 notes;"), f"two notes (the canvas says {canvas.description!r})")
    combo("<Control>a")
    press("Delete")
    wait_until(lambda: canvas.description.startswith("No elements"), f"no elements (the canvas says {canvas.description!r})")
    expect_all_named(sheet)


def model_from_database(programs):
    """Tables of the e2e connection imported into a new model: the model toolbar's "Import", the
    connection and the fixture database chosen, customers and orders switched on, OK; the canvas
    says 2 tables; saved as "shop", content.json names them with the server's columns."""
    make_shop()
    forget_worksheets()
    remove_home_files("shop.tvm")
    program = start(programs)
    window = open_connection(program)
    sheet, canvas = new_model(window)
    click(find(sheet, "push button", "Import"))
    dialog = program.window("Import from database")
    choose_in_combo(dialog, "Connection", 1)
    tree = find(dialog, "tree table", "Tables and views", timeout=60)
    database = find(dialog, "push button", "Database")
    wait_until(lambda: database.sensitive and query(database, "label") is not None, "the database list")
    if query(database, "label", SHOP) is None:
        click(database)
        # The list opens with the focus on the current entry; the fixture's comes after it.
        popover = find(database.parent, "filler", "GtkPopover")
        move_to(list_item_of(find(popover, "label", SHOP)), "Down")
        press("Return")
        wait_until(lambda: query(database, "label", SHOP), f"Database showing {SHOP}")
    expand(tree_row(tree, SHOP))
    for table in ("customers", "orders"):
        switch = find(tree, name=f"Import {table}", timeout=60)
        click(switch)
        wait_until(lambda: switch.getState().contains(pyatspi.STATE_CHECKED), f"{table} switched on")
    expect_all_named(dialog)
    click(find(dialog, "push button", "OK"))
    program.window_gone("frame", "Import from database", timeout=60)
    wait_until(lambda: canvas.description.startswith("2 tables;"), f"two tables (the canvas says {canvas.description!r})")
    saved = save_model_as(program, canvas, "shop")
    tables = {n["name"]: n for n in model_document(saved)["nodes"] if n.get("kind") == 1}
    assert sorted(tables) == ["customers", "orders"], (saved, sorted(tables))
    for table, node in tables.items():
        columns = [r[0] for r in mariadb(f"SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '{SHOP}' "
                                         f"AND TABLE_NAME = '{table}' ORDER BY ORDINAL_POSITION")]
        text = json.dumps(node["table"])
        assert all(f'"{c}"' in text for c in columns), (table, columns, text[:400])


STEPS = {
    "first_start": first_start,
    "connections": connections,
    "open_workspace": open_workspace,
    "edit_table_data": edit_table_data,
    "run_query": run_query,
    "worksheets_come_back": worksheets_come_back,
    "drop_table": drop_table,
    "dump_and_restore": dump_and_restore,
    "tree_commands": tree_commands,
    "tree_dump": tree_dump,
    "new_rows_and_csv": new_rows_and_csv,
    "export_page_csv": export_page_csv,
    "export_page_json": export_page_json,
    "export_wizard": export_wizard,
    "any_database": any_database,
    "design_table": design_table,
    "design_table_keys": design_table_keys,
    "manage_accounts": manage_accounts,
    "design_routine": design_routine,
    "grant_privileges": grant_privileges,
    "design_view": design_view,
    "design_index_trigger": design_index_trigger,
    "design_database": design_database,
    "generate_document": generate_document,
    "import_wizard": import_wizard,
    "model_comes_back": model_comes_back,
    "data_sync": data_sync,
    "transfer_wizard": transfer_wizard,
    "structure_sync": structure_sync,
    "model_file": model_file,
    "draw_model": draw_model,
    "model_from_database": model_from_database,
}

if __name__ == "__main__":
    sys.exit(main(STEPS))
