// Fixture: a host-facing header.
#pragma once
