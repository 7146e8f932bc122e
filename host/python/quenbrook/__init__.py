"""Late binding to the automation classes registered on this platform, as Python's COM client
binds on Windows: Dispatch(progid) makes an object and answers a proxy whose attributes are its
properties and methods."""
from quenbrook._quenbrook import (Constants, Dispatch, Enumerator, Member, Missing, MissingArgument, Proxy,
                                  constants, error)

__all__ = ["Constants", "Dispatch", "Enumerator", "Member", "Missing", "MissingArgument", "Proxy", "constants",
           "error"]
