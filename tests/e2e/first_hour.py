#!/usr/bin/python3
"""A new user's first hour with the installed program, one step per test, through the
accessibility tree only. Each step starts the program on the scenario's home folder as the
previous step left it, and checks what it did on the throwaway server with the mariadb client.

    first_hour.py <step>      (ctest runs the steps in order; see CMakeLists.txt)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from driver import (Program, click, find, fresh_home, gone, log, main, mariadb, press, query,  # noqa: E402
                    query_all, server, set_text, tab_to, wait_until)

CONNECTION = "First hour"
WRONG = "Wrong password"
SHOP = "e2e_shop"

# The fixture database: a few tables with a primary key and some rows.
SHOP_SQL = f"""
DROP DATABASE IF EXISTS `{SHOP}`;
CREATE DATABASE `{SHOP}` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE `{SHOP}`;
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


def make_shop():
    mariadb(SHOP_SQL)


def main_window(program):
    return program.window("Tavrin")


def start_page(window):
    return find(window, "table", "Saved connections")


def connection_tile(window, title):
    """The tile of a saved connection on the start page."""
    tiles = start_page(window)
    label = find(tiles, "label", title)
    return label.parent.parent


# --- 1 ------------------------------------------------------------------------------------------

def first_start(programs):
    fresh_home()
    program = Program().start()
    programs.append(program)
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
    set_text(find(dialog, "text", "User name"), s["USER"])
    set_text(find(dialog, "text", "Password"), password)


def new_connection_dialog(program, window):
    tab_to(find(start_page(window), "label", "New connection").parent.parent)
    press("Return")
    return program.window("Connection")


def connections(programs):
    program = Program().start()
    programs.append(program)
    window = main_window(program)

    dialog = new_connection_dialog(program, window)
    fill_connection(dialog, CONNECTION, server()["PASSWORD"])
    click(find(dialog, "push button", "Test connection"))
    find(dialog, "label", "Open connection successfully.")
    click(find(dialog, "push button", "Save"))
    gone(program.app, "frame", "Connection")
    find(start_page(window), "label", CONNECTION)

    # A wrong password: the test says what the server answered.
    dialog = new_connection_dialog(program, window)
    fill_connection(dialog, WRONG, "not-the-password")
    click(find(dialog, "push button", "Test connection"))
    alert = find(program.app, contains="Access denied for user")
    log(f"the test reported: {alert.name}")
    assert server()["USER"] in alert.name, alert.name


STEPS = {
    "first_start": first_start,
    "connections": connections,
}

if __name__ == "__main__":
    sys.exit(main(STEPS))
