local t = {}
function t.add(a, b) return a + b end
return t
