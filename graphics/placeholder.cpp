// Keeps the graphics library non-empty until its modules exist.
