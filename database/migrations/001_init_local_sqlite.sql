-- Initial schema of a new local database.
-- Runs once, inside the start-up write transaction, and is followed at once by the
-- schema upgrade, which adds the later columns and indexes and creates the remaining tables.
-- The loader ends a statement only at a line ending in a semicolon and knows no
-- comments but whole "--" lines, so keep statements and comments in that shape.

-- Schema facts; the existence of this table marks the database as migrated.
CREATE TABLE IF NOT EXISTS schema_meta (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT,
    updated_at TEXT
);

-- Key/value settings of the store and this terminal.
CREATE TABLE IF NOT EXISTS app_settings (
    setting_key TEXT PRIMARY KEY NOT NULL,
    setting_value TEXT,
    value_type TEXT NOT NULL DEFAULT 'string',
    updated_at TEXT
);

-- This installation of the program.
CREATE TABLE IF NOT EXISTS app_instance (
    app_instance_id TEXT PRIMARY KEY NOT NULL,
    device_id TEXT,
    device_name TEXT,
    installed_at TEXT,
    last_started_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- The store profile; tax and currency-unit columns are added by the upgrade.
CREATE TABLE IF NOT EXISTS store_profiles (
    store_profile_id TEXT PRIMARY KEY NOT NULL,
    store_code TEXT,
    store_name TEXT,
    tax_mode TEXT NOT NULL DEFAULT 'tax_included',
    currency_code TEXT NOT NULL DEFAULT 'KRW',
    locale_code TEXT,
    is_guest_mode INTEGER NOT NULL DEFAULT 0,
    biz_no TEXT,
    owner_name TEXT,
    phone TEXT,
    address_line1 TEXT,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Point-of-sale terminals of the store; this terminal has a fixed row.
CREATE TABLE IF NOT EXISTS terminals (
    terminal_id TEXT PRIMARY KEY NOT NULL,
    terminal_code TEXT,
    terminal_name TEXT,
    terminal_role TEXT,
    is_master INTEGER NOT NULL DEFAULT 0,
    device_id TEXT,
    is_active INTEGER NOT NULL DEFAULT 1,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Menu categories; soft-deleted so the sync can send deletions.
CREATE TABLE IF NOT EXISTS menu_categories (
    category_id TEXT PRIMARY KEY NOT NULL,
    server_id TEXT,
    store_profile_id TEXT NOT NULL,
    category_code TEXT,
    name TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    last_synced_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Menus (products). category_id is not a foreign key: a menu whose
-- category is missing is still sold, and a pulled menu may arrive before its category.
CREATE TABLE IF NOT EXISTS menus (
    menu_id TEXT PRIMARY KEY NOT NULL,
    server_id TEXT,
    store_profile_id TEXT NOT NULL,
    category_id TEXT,
    menu_code TEXT,
    name TEXT NOT NULL,
    description TEXT,
    base_price INTEGER NOT NULL DEFAULT 0,
    is_recommended INTEGER NOT NULL DEFAULT 0,
    is_sold_out INTEGER NOT NULL DEFAULT 0,
    is_hidden INTEGER NOT NULL DEFAULT 0,
    sort_order INTEGER NOT NULL DEFAULT 0,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    last_synced_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Sales orders. Numbering, customer, amount, status-time, sync and snapshot
-- columns are added by the upgrade, which also builds the indexes.
CREATE TABLE IF NOT EXISTS orders (
    order_id TEXT PRIMARY KEY NOT NULL,
    server_id TEXT,
    order_no TEXT,
    store_profile_id TEXT NOT NULL,
    terminal_id TEXT,
    order_type TEXT,
    sales_channel TEXT,
    order_status TEXT NOT NULL DEFAULT 'PENDING',
    total_amount INTEGER NOT NULL DEFAULT 0,
    placed_at TEXT NOT NULL
);

-- Lines of an order; they go with their order.
CREATE TABLE IF NOT EXISTS order_items (
    order_item_id TEXT PRIMARY KEY NOT NULL,
    server_id TEXT,
    order_id TEXT NOT NULL,
    menu_id TEXT,
    menu_server_id TEXT,
    menu_name_snapshot TEXT NOT NULL,
    base_price_snapshot INTEGER NOT NULL DEFAULT 0,
    quantity INTEGER NOT NULL DEFAULT 1,
    line_total_amount INTEGER NOT NULL DEFAULT 0,
    display_sort_order INTEGER NOT NULL DEFAULT 0,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    last_synced_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY(order_id) REFERENCES orders(order_id) ON DELETE CASCADE
);

-- Options chosen on an order line; they go with their line.
CREATE TABLE IF NOT EXISTS order_item_options (
    order_item_option_id TEXT PRIMARY KEY NOT NULL,
    server_id TEXT,
    order_item_id TEXT NOT NULL,
    option_group_id TEXT,
    option_item_id TEXT,
    option_group_server_id TEXT,
    option_item_server_id TEXT,
    option_group_name_snapshot TEXT,
    option_item_name_snapshot TEXT NOT NULL,
    price_delta_snapshot INTEGER NOT NULL DEFAULT 0,
    quantity INTEGER NOT NULL DEFAULT 1,
    display_sort_order INTEGER NOT NULL DEFAULT 0,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    last_synced_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY(order_item_id) REFERENCES order_items(order_item_id) ON DELETE CASCADE
);

-- Status changes of orders, one row per change, never updated.
-- No foreign key: a table cancellation logs its change even when the order row is gone.
CREATE TABLE IF NOT EXISTS order_status_logs (
    order_status_log_id TEXT PRIMARY KEY NOT NULL,
    order_id TEXT NOT NULL,
    from_status TEXT,
    to_status TEXT NOT NULL,
    changed_by_terminal_id TEXT,
    changed_by_user_code TEXT,
    remark TEXT,
    changed_at TEXT NOT NULL,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    last_synced_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Refunds of whole orders.
CREATE TABLE IF NOT EXISTS refund_transactions (
    refund_transaction_id TEXT PRIMARY KEY NOT NULL,
    order_id TEXT NOT NULL,
    order_payment_id TEXT,
    payment_attempt_id TEXT,
    refund_status TEXT NOT NULL DEFAULT 'completed',
    refund_method TEXT NOT NULL DEFAULT 'other',
    refund_amount INTEGER NOT NULL DEFAULT 0,
    refund_reason TEXT,
    approval_no TEXT,
    response_code TEXT,
    response_message TEXT,
    refunded_at TEXT,
    printed_at TEXT,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    last_synced_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Members of the store.
CREATE TABLE IF NOT EXISTS customers (
    customer_id TEXT PRIMARY KEY NOT NULL,
    customer_code TEXT,
    name TEXT NOT NULL,
    phone TEXT,
    birth_date TEXT,
    loyalty_status TEXT NOT NULL DEFAULT 'active',
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Point account of a member.
CREATE TABLE IF NOT EXISTS loyalty_accounts (
    loyalty_account_id TEXT PRIMARY KEY NOT NULL,
    customer_id TEXT NOT NULL,
    point_balance INTEGER NOT NULL DEFAULT 0,
    last_earned_at TEXT,
    last_redeemed_at TEXT,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Append-only ledger of point movements; readers order by rowid, so keep the rowid.
CREATE TABLE IF NOT EXISTS loyalty_transactions (
    loyalty_transaction_id TEXT PRIMARY KEY NOT NULL,
    loyalty_account_id TEXT NOT NULL,
    customer_id TEXT NOT NULL,
    order_id TEXT,
    transaction_kind TEXT NOT NULL,
    approval_mode TEXT NOT NULL DEFAULT 'local_offline',
    authorization_status TEXT NOT NULL DEFAULT 'approved',
    points_delta INTEGER NOT NULL DEFAULT 0,
    balance_after INTEGER NOT NULL DEFAULT 0,
    remark TEXT,
    occurred_at TEXT NOT NULL,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Cashier shifts with their opening and counted cash.
CREATE TABLE IF NOT EXISTS shift_sessions (
    shift_session_id TEXT PRIMARY KEY NOT NULL,
    store_profile_id TEXT NOT NULL,
    terminal_id TEXT,
    shift_status TEXT NOT NULL DEFAULT 'open',
    opening_cash_amount INTEGER NOT NULL DEFAULT 0,
    expected_cash_amount INTEGER NOT NULL DEFAULT 0,
    actual_cash_amount INTEGER,
    opening_note TEXT,
    opened_at TEXT NOT NULL,
    closed_at TEXT,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Every opening of the cash drawer the program caused, never updated.
CREATE TABLE IF NOT EXISTS cash_drawer_events (
    cash_drawer_event_id TEXT PRIMARY KEY NOT NULL,
    shift_session_id TEXT,
    terminal_id TEXT,
    order_id TEXT,
    event_type TEXT NOT NULL DEFAULT 'open',
    trigger_source TEXT NOT NULL,
    reason_text TEXT,
    occurred_at TEXT NOT NULL,
    created_at TEXT NOT NULL
);

-- Day closings; the unique store and business date is what the close upserts on.
CREATE TABLE IF NOT EXISTS daily_closings (
    daily_closing_id TEXT PRIMARY KEY NOT NULL,
    store_profile_id TEXT NOT NULL,
    business_date TEXT NOT NULL,
    total_sales_amount INTEGER NOT NULL DEFAULT 0,
    total_discount_amount INTEGER NOT NULL DEFAULT 0,
    total_refund_amount INTEGER NOT NULL DEFAULT 0,
    order_count INTEGER NOT NULL DEFAULT 0,
    closed_at TEXT,
    closed_by_terminal_code TEXT,
    sync_status TEXT NOT NULL DEFAULT 'local_only',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE(store_profile_id, business_date)
);

-- Progress markers of the background sync jobs.
CREATE TABLE IF NOT EXISTS sync_checkpoints (
    checkpoint_key TEXT PRIMARY KEY NOT NULL,
    checkpoint_value TEXT,
    updated_at TEXT
);
